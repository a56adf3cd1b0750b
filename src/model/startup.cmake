# The plain start-up logic: the command line, the file a drop names and the window's fit to the screen.
target_sources(tarvex_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp ${CMAKE_CURRENT_LIST_DIR}/CommandLine.h
  ${CMAKE_CURRENT_LIST_DIR}/DroppedFile.cpp ${CMAKE_CURRENT_LIST_DIR}/DroppedFile.h
  ${CMAKE_CURRENT_LIST_DIR}/WindowFit.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowFit.h)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp TARGET_DIRECTORY tarvex_core
                            PROPERTIES COMPILE_DEFINITIONS TARVEX_VERSION="${PROJECT_VERSION}")

# Image file readers: SPE camera files, stack source files, TIFF files and the choice between them.
# They need QtCore and libtiff only; the fuzz build (fuzz/) compiles the same list on its own. Their large
# buffers come from HugePages.
set(TARVEX_READER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HugePages.h
  ${CMAKE_CURRENT_LIST_DIR}/HugePages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageStack.h
  ${CMAKE_CURRENT_LIST_DIR}/ImageStack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_spe2.h
  ${CMAKE_CURRENT_LIST_DIR}/read_spe2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpeFooter.h
  ${CMAKE_CURRENT_LIST_DIR}/SpeFooter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StackMetadata.h
  ${CMAKE_CURRENT_LIST_DIR}/StackMetadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SampleConversion.h
  ${CMAKE_CURRENT_LIST_DIR}/Luma.h
  ${CMAKE_CURRENT_LIST_DIR}/ReaderMemory.h
  ${CMAKE_CURRENT_LIST_DIR}/ReaderMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StackFile.h
  ${CMAKE_CURRENT_LIST_DIR}/StackFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TiffReader.h
  ${CMAKE_CURRENT_LIST_DIR}/TiffReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageReader.h
  ${CMAKE_CURRENT_LIST_DIR}/ImageReader.cpp)
if(TARGET tarvex_core)
  target_sources(tarvex_core PRIVATE ${TARVEX_READER_SOURCES})
endif()

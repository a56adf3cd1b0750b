# The statistics core, ROI table rows, statistics export file and histogram bins (no widgets).
target_sources(tarvex_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Statistics.cpp ${CMAKE_CURRENT_LIST_DIR}/Statistics.h
  ${CMAKE_CURRENT_LIST_DIR}/TableRows.cpp ${CMAKE_CURRENT_LIST_DIR}/TableRows.h
  ${CMAKE_CURRENT_LIST_DIR}/ExportFile.cpp ${CMAKE_CURRENT_LIST_DIR}/ExportFile.h
  ${CMAKE_CURRENT_LIST_DIR}/Histogram.cpp ${CMAKE_CURRENT_LIST_DIR}/Histogram.h)

# Layer rendering: viridis colours, grey and threshold pictures, and the pictures of the edge inspection.
target_sources(tarvex_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Viridis.h
  ${CMAKE_CURRENT_LIST_DIR}/Viridis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Render.h
  ${CMAKE_CURRENT_LIST_DIR}/Render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EdgeView.h
  ${CMAKE_CURRENT_LIST_DIR}/EdgeView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayerPictures.h
  ${CMAKE_CURRENT_LIST_DIR}/LayerPictures.cpp)

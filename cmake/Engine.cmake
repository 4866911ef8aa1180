# The engine: every Qt-free folder of the program.
file(GLOB ZLVN_ENGINE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/core/*.cpp
  ${CMAKE_SOURCE_DIR}/settings/*.cpp
  ${CMAKE_SOURCE_DIR}/sharing/*.cpp
  ${CMAKE_SOURCE_DIR}/interfaces/*.cpp
  ${CMAKE_SOURCE_DIR}/wifi/*.cpp
  ${CMAKE_SOURCE_DIR}/monitor/*.cpp)
add_library(zlvn_engine STATIC ${ZLVN_ENGINE_SOURCES})
target_link_libraries(zlvn_engine PUBLIC zlvn_platform)

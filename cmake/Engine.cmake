# The engine: the Qt-free folders of the program, one static library each, stacked so
# that every folder uses only those below it. The linker resolves each library only
# against the ones after it, so a call up the stack fails to link; scripts/check-layers.sh
# checks the includes the same way.
#
#   sharing      the session: TCP/IP configuration and session, recovery, support dump
#   interfaces   the parts of a session (highest): interface model, power, binding, steps
#   wifi         Wi-Fi settings, vendor drivers, power mode
#   connmgr      the connection manager           monitor   battery, keep-alive, power, feedback
#   drivers      provisioning documents, NAT/IP/NDIS driver access, device helpers
#   settings     option catalog, options, profiles, the recorder
#   core         object family, logger, translator and question interfaces, registry helpers
set(ZLVN_ENGINE_LAYERS core settings drivers connmgr monitor wifi interfaces sharing)

function(zlvn_engine_layer name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
  add_library(zlvn_${name} STATIC ${sources})
  target_link_libraries(zlvn_${name} PUBLIC ${ARGN})
endfunction()

zlvn_engine_layer(core zlvn_platform)
zlvn_engine_layer(settings zlvn_core)
zlvn_engine_layer(drivers zlvn_settings)
zlvn_engine_layer(connmgr zlvn_drivers)
zlvn_engine_layer(monitor zlvn_drivers)
zlvn_engine_layer(wifi zlvn_connmgr zlvn_monitor)
zlvn_engine_layer(interfaces zlvn_wifi)
zlvn_engine_layer(sharing zlvn_interfaces)

# What the rest of the program links: the whole stack.
add_library(zlvn_engine INTERFACE)
target_link_libraries(zlvn_engine INTERFACE zlvn_sharing)

# Animation: timing of the painter's frames, a soak of painters starting
# and stopping, and the processor time an animated star costs in the window.
glintara_benchmark(painter_timing SOURCES PainterTiming.cpp DEPS glintara_gif glintara_graphics glintara_core)
glintara_benchmark(painter_soak SOURCES PainterSoak.cpp DEPS glintara_gif glintara_graphics glintara_core)
if(TARGET glintara)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/bench_window_cpu
    CONTENT "#!/bin/sh\nexec bash ${CMAKE_CURRENT_SOURCE_DIR}/window_cpu.sh $<TARGET_FILE:glintara> \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

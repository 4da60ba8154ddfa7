# The build for i386 (32-bit size_t, off_t and time_t unless asked for
# more), whose programs run natively on an amd64 kernel.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(egaview_debian_arch i386)
set(egaview_triplet i686-linux-gnu)
set(egaview_multiarch i386-linux-gnu)
set(egaview_loader ld-linux.so.2)
# Runs them as they are; without an emulator CMake would not run a built
# program in a build step (the demo archive) or to list a test's cases.
set(CMAKE_CROSSCOMPILING_EMULATOR env CACHE STRING "What runs the programs built")
include(${CMAKE_CURRENT_LIST_DIR}/debian-sysroot.cmake)

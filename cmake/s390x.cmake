# The build for s390x (64-bit, big-endian), whose programs run under
# qemu-user; binfmt_misc may not be there, so the emulator is named. In
# the cache, where the end-to-end tests find it (tests/e2e/viewer_runs.py).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(egaview_debian_arch s390x)
set(egaview_triplet s390x-linux-gnu)
set(egaview_multiarch s390x-linux-gnu)
set(egaview_loader ld64.so.1)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x-static CACHE STRING "What runs the programs built")
include(${CMAKE_CURRENT_LIST_DIR}/debian-sysroot.cmake)

# What the toolchain files of the other architectures share (cmake/i386.cmake,
# cmake/s390x.cmake): Debian's cross compilers for egaview_triplet, the
# libraries of build-sysroots/egaview_debian_arch (scripts/make-sysroot), and
# programs that load their libraries from there, so that they run on this
# machine without installing anything of that architecture into it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${egaview_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${egaview_triplet}-g++)

get_filename_component(CMAKE_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build-sysroots/${egaview_debian_arch} ABSOLUTE)
set(CMAKE_LIBRARY_ARCHITECTURE ${egaview_multiarch})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_SYSROOT}/usr/lib/${egaview_multiarch}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig)

# The sysroot's dynamic loader, and its libraries ahead of any on the
# machine, found by a path in each program (RPATH, which LD_LIBRARY_PATH
# cannot override).
set(egaview_library_path ${CMAKE_SYSROOT}/usr/lib/${egaview_multiarch}:${CMAKE_SYSROOT}/lib/${egaview_multiarch})
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--dynamic-linker=${CMAKE_SYSROOT}/lib/${egaview_loader} -Wl,--disable-new-dtags -Wl,-rpath,${egaview_library_path}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--disable-new-dtags -Wl,-rpath,${egaview_library_path}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,--disable-new-dtags -Wl,-rpath,${egaview_library_path}")

# The hardening that Debian's dpkg-buildflags gives with hardening=+all, for
# every program that GCC or Clang builds for an ELF system (not for Windows,
# nor for the browser): set here, not taken from the environment, so that
# every build of the sources has it, packaged or not, and all alike.

set(TUNEPAK_HARDENING OFF)
if(NOT WIN32 AND NOT EMSCRIPTEN AND CMAKE_CXX_COMPILER_ID MATCHES
   "^(GNU|Clang)$")
  set(TUNEPAK_HARDENING ON)
  # Position-independent programs, so that they load at a random address;
  # a static one relocates itself (-static-pie, set with -static).
  add_compile_options(-fPIE)
  add_link_options(-pie)
  # No -fcf-protection: Debian 12's C library and start files are built
  # without it, and the linker drops the marking of a program that they join.
  add_compile_options(-fstack-protector-strong -Wformat
                      -Werror=format-security)
  # Checked copies, where a buffer's size is known: the optimiser makes the
  # checks, so only the optimised builds get them, and the sanitizers' own
  # are finer. A level that the compiler sets itself is replaced.
  if(NOT TUNEPAK_SANITIZE AND NOT TUNEPAK_FUZZ)
    set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    add_compile_options($<${optimised}:-U_FORTIFY_SOURCE>
                        $<${optimised}:-D_FORTIFY_SOURCE=2>)
  endif()
  # The relocations done at the start, then their tables made read-only.
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

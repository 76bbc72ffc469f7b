# The hardening that Debian's dpkg-buildflags gives with hardening=+all, for
# every program that GCC or Clang builds for Linux (not for Windows, nor for
# the browser, and not for macOS, whose linker refuses it): set here, not
# taken from the environment, so that every build of the sources has it,
# packaged or not, and all alike. It reaches the targets that link
# tunepak_options.

set(TUNEPAK_HARDENING OFF)
if(TUNEPAK_ELF_LINUX AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  # Position-independent programs, so that they load at a random address;
  # a static one relocates itself (-static-pie, set with -static).
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(TUNEPAK_HARDENING ON)
  # No -fcf-protection: Debian 12's C library and start files are built
  # without it, and the linker drops the marking of a program that they join.
  target_compile_options(tunepak_options INTERFACE -fstack-protector-strong
                         -Wformat -Werror=format-security)
  # Checked copies, where a buffer's size is known: the optimiser makes the
  # checks, so only the optimised builds get them, and the sanitizers' own
  # are finer. A level that the compiler sets itself is replaced.
  if(NOT TUNEPAK_SANITIZE AND NOT TUNEPAK_FUZZ)
    set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    target_compile_options(tunepak_options INTERFACE
                           $<${optimised}:-U_FORTIFY_SOURCE>
                           $<${optimised}:-D_FORTIFY_SOURCE=2>)
  endif()
  # The relocations done at the start, then their tables made read-only.
  target_link_options(tunepak_options INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()

# Makes `library`, which only the programs link, code of a position-
# independent program as theirs is (-fPIE), not of a shared library (-fPIC),
# whose calls and data would go through tables that a program needs not.
function(tunepak_program_code library)
  if(TUNEPAK_HARDENING)
    set_target_properties(${library} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${library} PRIVATE
                           ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
endfunction()

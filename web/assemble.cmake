# Puts tunepak.html together: the page's HTML with its style sheet, the
# module of the library (a script that holds its WebAssembly) and the
# worker's script, which the page starts its worker from, and the page's
# own script and its ringtone view's, with the view's filters in both, in
# place of their marks, as in "/*@style@*/".
# Run as: cmake -DPAGE=... -Dstyle=... -Dtools=... -Dworker=... -Dscript=...
#         -Dringtone=... -Dlowpass=... -DOUTPUT=... -P assemble.cmake
file(READ "${PAGE}" page)
foreach(part style tools worker script ringtone lowpass)
  file(READ "${${part}}" text)
  # A script's text ends where "</script" stands, whatever it is part of.
  string(TOLOWER "${text}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${${part}} holds \"</script\"")
  endif()
  string(FIND "${page}" "/*@${part}@*/" mark)
  if(mark EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no mark for ${part}")
  endif()
  string(REPLACE "/*@${part}@*/" "${text}" page "${page}")
endforeach()
file(WRITE "${OUTPUT}" "${page}")

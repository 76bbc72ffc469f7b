# The packages' version, which names exactly what they hold: the release's,
# for the commit tagged v<release> in a clean tree; otherwise the release's
# with "+git", the date (UTC) and hash of the last commit, and ".dirty" for
# changes not committed. Without git, or outside a clone, the release's.

# Sets `out_version` to the version of the tree at `source_dir`, and
# `out_commit_time` to its last commit's time (empty for a release).
function(tunepak_package_version source_dir release git out_version
         out_commit_time)
  set(${out_version} ${release} PARENT_SCOPE)
  set(${out_commit_time} "" PARENT_SCOPE)
  if(NOT git)
    return()
  endif()
  macro(run_git output)
    execute_process(COMMAND ${git} ${ARGN} WORKING_DIRECTORY ${source_dir}
                    OUTPUT_VARIABLE ${output} RESULT_VARIABLE git_status
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endmacro()
  # A source tarball unpacked inside another clone is not of that clone.
  run_git(top rev-parse --show-toplevel)
  if(git_status OR top STREQUAL "")
    return()
  endif()
  file(REAL_PATH ${top} top)
  file(REAL_PATH ${source_dir} source)
  run_git(head rev-parse --verify -q HEAD)
  if(NOT top STREQUAL source OR git_status)
    return()
  endif()
  run_git(tagged rev-parse --verify -q "refs/tags/v${release}^{commit}")
  # Files merely touched since the index was written are no change.
  run_git(_ update-index -q --refresh)
  run_git(_ diff-index --quiet HEAD --)
  set(dirty ${git_status})
  if(tagged STREQUAL head AND NOT dirty)
    return()
  endif()
  run_git(time log -1 --format=%ct HEAD)
  set(zone_set OFF)
  if(DEFINED ENV{TZ})
    set(zone_set ON)
    set(zone "$ENV{TZ}")
  endif()
  set(ENV{TZ} UTC)
  run_git(day log -1 --format=%cd --date=format-local:%Y%m%d HEAD)
  if(zone_set)
    set(ENV{TZ} "${zone}")
  else()
    unset(ENV{TZ})
  endif()
  string(SUBSTRING ${head} 0 7 hash)
  set(version "${release}+git${day}.${hash}")
  if(dirty)
    string(APPEND version .dirty)
  endif()
  set(${out_version} ${version} PARENT_SCOPE)
  set(${out_commit_time} ${time} PARENT_SCOPE)
endfunction()

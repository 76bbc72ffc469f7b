# The packages' version, which names exactly what they hold, read from the
# tree itself: the release's when CHANGELOG.md's latest release is it and
# nothing is under "## [Unreleased]", with nothing changed; otherwise the
# release's with "+git", the date (UTC) and hash of the last commit, and
# ".dirty" for changes not committed. A tarball made by `git archive` knows
# its commit from cmake/commit.txt, which git fills in (export-subst). Tags
# play no part: a clone may lack them, and a tarball has none.

# Sets `out_latest` to the version of CHANGELOG.md's latest release (empty
# without one), and `out_unreleased` to ON when its Unreleased section holds
# anything.
function(tunepak_changelog_state changelog out_latest out_unreleased)
  set(${out_latest} "" PARENT_SCOPE)
  set(${out_unreleased} OFF PARENT_SCOPE)
  if(NOT EXISTS ${changelog})
    return()
  endif()
  # Read as one string: CMake's lists would split lines at "[" and ";".
  file(READ ${changelog} text)
  string(PREPEND text "\n")
  string(FIND "${text}" "\n## " start)
  if(start EQUAL -1)
    return()
  endif()
  math(EXPR start "${start} + 4")
  string(SUBSTRING "${text}" ${start} -1 rest)
  if(rest MATCHES "^\\[Unreleased\\][ \t\r]*\n")
    string(LENGTH "${CMAKE_MATCH_0}" heading)
    string(SUBSTRING "${rest}" ${heading} -1 rest)
    string(FIND "${rest}" "\n## " next)
    string(SUBSTRING "${rest}" 0 ${next} body)
    string(STRIP "${body}" body)
    if(NOT body STREQUAL "")
      set(${out_unreleased} ON PARENT_SCOPE)
    endif()
    if(next EQUAL -1)
      return()
    endif()
    math(EXPR next "${next} + 4")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endif()
  if(rest MATCHES "^\\[([^]\n]+)\\] - [0-9]")
    set(${out_latest} ${CMAKE_MATCH_1} PARENT_SCOPE)
  endif()
endfunction()

# Sets `out_head`, `out_time` and `out_dirty` to the commit that the tree at
# `source_dir` is of: from the tarball's note, else from git, where the
# sources are a clone's own (a tarball unpacked inside another clone is not
# of that clone). The first two are empty where no commit is known.
function(tunepak_source_commit source_dir git out_head out_time out_dirty)
  set(head "")
  set(time "")
  set(dirty OFF)
  set(note "")
  if(EXISTS ${source_dir}/cmake/commit.txt)
    file(READ ${source_dir}/cmake/commit.txt note)
  endif()
  if(note MATCHES "^([0-9a-f]+) ([0-9]+)")
    set(head ${CMAKE_MATCH_1})
    set(time ${CMAKE_MATCH_2})
  elseif(git)
    macro(run_git output)
      execute_process(COMMAND ${git} ${ARGN} WORKING_DIRECTORY ${source_dir}
                      OUTPUT_VARIABLE ${output} RESULT_VARIABLE git_status
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endmacro()
    run_git(top rev-parse --show-toplevel)
    if(NOT git_status AND NOT top STREQUAL "")
      file(REAL_PATH ${top} top)
      file(REAL_PATH ${source_dir} source)
      run_git(commit rev-parse --verify -q HEAD)
      if(top STREQUAL source AND NOT git_status)
        set(head ${commit})
        run_git(time log -1 --format=%ct HEAD)
        # Files merely touched since the index was written are no change.
        run_git(_ update-index -q --refresh)
        run_git(_ diff-index --quiet HEAD --)
        if(git_status)
          set(dirty ON)
        endif()
      endif()
    endif()
  endif()

  set(${out_head} "${head}" PARENT_SCOPE)
  set(${out_time} "${time}" PARENT_SCOPE)
  set(${out_dirty} ${dirty} PARENT_SCOPE)
endfunction()

# Sets `out_version` to the version of the tree at `source_dir`, and
# `out_commit_time` to its last commit's time (empty for a release, and
# where no commit is known).
function(tunepak_package_version source_dir release git out_version
         out_commit_time)
  tunepak_changelog_state(${source_dir}/CHANGELOG.md latest unreleased)
  set(is_release OFF)
  if(latest STREQUAL release AND NOT unreleased)
    set(is_release ON)
  endif()

  tunepak_source_commit(${source_dir} "${git}" head time dirty)

  if((is_release AND NOT dirty) OR head STREQUAL "")
    # A release, or sources that tell no commit (a copy without git).
    set(${out_version} ${release} PARENT_SCOPE)
    set(${out_commit_time} "" PARENT_SCOPE)
    if(NOT is_release)
      set(${out_version} ${release}+unknown PARENT_SCOPE)
    endif()
    return()
  endif()
  # The commit's day in UTC: string(TIMESTAMP) gives SOURCE_DATE_EPOCH's
  # time where it is set.
  set(epoch_set OFF)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch_set ON)
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${time})
  string(TIMESTAMP day "%Y%m%d" UTC)
  if(epoch_set)
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  string(SUBSTRING ${head} 0 7 hash)
  set(version "${release}+git${day}.${hash}")
  if(dirty)
    string(APPEND version .dirty)
  endif()
  set(${out_version} ${version} PARENT_SCOPE)
  set(${out_commit_time} ${time} PARENT_SCOPE)
endfunction()

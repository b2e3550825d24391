# Read by ctest once the GoogleTest cases are listed. A case that takes more
# than five seconds is named Slow...; it carries the label slow as well as
# its suite's (the first part of its name), so that ctest -LE slow is the
# quick loop.
foreach(suite skyhaul_unit_tests skyhaul_e2e_tests skyhaul_fuzz_regressions)
  foreach(test IN LISTS ${suite}_TESTS)
    if(test MATCHES "^([^.]*)[.]Slow")
      set_tests_properties(${test} PROPERTIES LABELS "${CMAKE_MATCH_1};slow")
    endif()
  endforeach()
endforeach()

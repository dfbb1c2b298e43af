# Included by CTest when it reads the tests of a test executable: splits the
# executable's GoogleTest suites (orbalen_suites, in the order the binary
# lists them) into the groups that share one process, into orbalen_groups,
# each group its suites joined with ",". A suite goes alone when it is a
# slow sweep ("Long", run on demand under its own label), a death test
# suite (GoogleTest runs those first and forks for each case), or named in
# orbalen_alone. The rest are cut into consecutive groups of at most
# orbalen_group_size suites, as even in size as the count allows.
set(orbalen_groups "")
set(orbalen_grouped "")
# (list(FIND) rather than IN_LIST: CTest reads this under the old policies.)
foreach(suite IN LISTS orbalen_suites)
  list(FIND orbalen_alone "${suite}" orbalen_alone_at)
  if(suite MATCHES "Long(/[0-9]+)?$" OR suite MATCHES "DeathTest(/[0-9]+)?$" OR orbalen_alone_at GREATER -1)
    list(APPEND orbalen_groups "${suite}")
  else()
    list(APPEND orbalen_grouped "${suite}")
  endif()
endforeach()
list(LENGTH orbalen_grouped orbalen_grouped_count)
if(orbalen_grouped_count GREATER 0)
  math(EXPR orbalen_group_count "(${orbalen_grouped_count} + ${orbalen_group_size} - 1) / ${orbalen_group_size}")
  set(orbalen_taken 0)
  foreach(orbalen_group_index RANGE 1 ${orbalen_group_count})
    math(EXPR orbalen_end "${orbalen_grouped_count} * ${orbalen_group_index} / ${orbalen_group_count}")
    math(EXPR orbalen_length "${orbalen_end} - ${orbalen_taken}")
    list(SUBLIST orbalen_grouped ${orbalen_taken} ${orbalen_length} orbalen_members)
    string(JOIN "," orbalen_group ${orbalen_members})
    list(APPEND orbalen_groups "${orbalen_group}")
    set(orbalen_taken ${orbalen_end})
  endforeach()
endif()

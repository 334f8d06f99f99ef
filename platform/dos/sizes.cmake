# Prints the sizes of a linked DOS executable from its linker map:
#   cmake -DMAP=NAME.map -DNAME=NAME.EXE -P sizes.cmake
file(READ ${MAP} map)
set(line "${NAME}:")
foreach(pair "code;__code_size" "data;__data_size" "bss end;__bss_end" "near heap end;__heap_end"
             "stack;__stack_size")
  list(GET pair 0 label)
  list(GET pair 1 symbol)
  string(REGEX MATCH "0x([0-9a-f]+) +${symbol} =" found "${map}")
  math(EXPR value "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
  string(APPEND line " ${label} ${value}")
endforeach()
message(STATUS "${line} (bytes; data, bss, heap and stack share one 64 KB segment)")

# Writes the sample firmware that the package ships for converter-sim.
#   cmake -DOUTPUT=<file> [-DSIZE=<bytes>] -P MakeSampleFirmware.cmake
# The file is plain text of our own, so anyone who opens it sees at once
# what it is; its size is a whole number of 128-byte blocks and fits the
# firmware area of the simulated converter.
if(NOT OUTPUT)
  message(FATAL_ERROR "MakeSampleFirmware.cmake: OUTPUT is not set")
endif()
if(NOT SIZE)
  set(SIZE 16384)
endif()

set(title "SAMPLE FIRMWARE FOR converter-sim - NOT FOR REAL DEVICES")
string(LENGTH "${title}" title_length)

# A file of the same name that is not a sample (real firmware put there by
# the user) is never replaced.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" head LIMIT ${title_length})
  if(NOT head STREQUAL title)
    message(STATUS "Kept ${OUTPUT}: it is not the sample firmware")
    return()
  endif()
endif()

set(text "${title}\n")
string(APPEND text "This file was made by the Sintaro build for demonstrations and tests\n")
string(APPEND text "with converter-sim, the simulated CF40920 boot loader. It holds no\n")
string(APPEND text "program: written into a real converter it would leave the converter\n")
string(APPEND text "without working firmware. Use the firmware file of your device instead.\n")
string(LENGTH "${text}" length)
while(length LESS SIZE)
  string(APPEND text "${title}\n")
  string(LENGTH "${text}" length)
endwhile()
# Cut to size; the last byte is a line end, so that `tail` shows whole lines.
math(EXPR last "${SIZE} - 1")
string(SUBSTRING "${text}" 0 ${last} text)
string(APPEND text "\n")

file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

# Merges the message files into the catalogue:
#   cmake -DMSGCAT=... -DMSGFMT=... "-DPO_FILES=a.po|b.po" -DOUT_PO=all.po -DOUT_MO=all.mo
#         -P msg/merge.cmake
# A number that two files define fails the merge: msgcat alone would make
# one fuzzy entry of both, and msgfmt would leave its text out.
string(REPLACE "|" ";" PO_FILES "${PO_FILES}")
foreach(tool MSGCAT MSGFMT)
  if(NOT ${tool})
    message(FATAL_ERROR "${tool} is not set")
  endif()
endforeach()

execute_process(COMMAND ${MSGCAT} --more-than=1 --no-wrap ${PO_FILES}
                OUTPUT_VARIABLE twice RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msgcat could not read the message files")
endif()
string(REGEX MATCHALL "msgid \"[^\"]+\"" entries "${twice}")
if(entries)
  string(REPLACE "msgid " "" numbers "${entries}")
  string(REPLACE ";" " " numbers "${numbers}")
  message(FATAL_ERROR "Message numbers defined in more than one file: ${numbers}")
endif()

execute_process(COMMAND ${MSGCAT} --no-wrap -o ${OUT_PO} ${PO_FILES} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msgcat failed")
endif()
execute_process(COMMAND ${MSGFMT} --check-format -o ${OUT_MO} ${OUT_PO} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msgfmt refused the merged catalogue")
endif()

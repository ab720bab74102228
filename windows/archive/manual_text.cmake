# The manual page as a Windows user reads it, in Notepad or with TYPE and
# MORE: mandoc's ASCII rendering, without the overstrikes that it makes bold
# and underlined text with, each line ending in CR LF.
#   cmake -DMANDOC=... -DINPUT=kavorine.1 -DOUTPUT=KAVORINE.TXT -P manual_text.cmake
execute_process(COMMAND ${MANDOC} -T ascii ${INPUT} OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "mandoc -T ascii ${INPUT} failed: ${status}")
endif()
# A character, a backspace, then the character shown (X BS X for bold,
# _ BS X for underlined): the character shown alone stays.
string(ASCII 8 backspace)
string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")

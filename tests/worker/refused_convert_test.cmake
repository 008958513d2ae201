# A batch of documents of several formats converted by quorlin-convert as the machine is, then
# under a refusal of namespaces (refusing-launcher REFUSAL): the same files, the same lines, the
# same status for each document.
#   cmake -DLAUNCHER=... -DREFUSAL=... -DCONVERT=... -DFIXTURES=... -DOUT=... -P this
set(documents
  office/sample.doc office/sample.docx office/sample.ppt office/sample.pptx office/sample.rtf
  office/encrypted-default.docx pdf/aes-128.pdf small/epub-notes.epub html/docx_paras.html
  word/cjk.txt)
list(TRANSFORM documents PREPEND ${FIXTURES}/)
file(REMOVE_RECURSE ${OUT})

# Runs the batch into OUT/<name>; sets <name>_status (exit status and each document's status, the
# milliseconds left out) and <name>_files.
function(convert name)
  file(MAKE_DIRECTORY ${OUT}/${name})
  execute_process(COMMAND ${ARGN} ${CONVERT} --jobs 3 --out ${OUT}/${name} ${documents}
                  RESULT_VARIABLE result ERROR_VARIABLE said)
  string(REGEX REPLACE "\t[0-9]+\t" "\t" said "${said}")
  set(${name}_status "exit ${result}\n${said}" PARENT_SCOPE)
  file(GLOB files RELATIVE ${OUT}/${name} ${OUT}/${name}/*)
  list(SORT files)
  set(${name}_files "${files}" PARENT_SCOPE)
endfunction()

convert(plain)
convert(refused ${LAUNCHER} ${REFUSAL})
if(NOT plain_status MATCHES "^exit 0\n")
  message(FATAL_ERROR "the batch did not convert as the machine is:\n${plain_status}")
endif()
if(NOT plain_status STREQUAL refused_status)
  message(FATAL_ERROR "as the machine is:\n${plain_status}\nunder ${REFUSAL}:\n${refused_status}")
endif()
list(LENGTH plain_files count)
if(NOT count EQUAL 10 OR NOT plain_files STREQUAL refused_files)
  message(FATAL_ERROR "files as the machine is: ${plain_files}; under ${REFUSAL}: ${refused_files}")
endif()
foreach(file ${plain_files})
  file(SHA256 ${OUT}/plain/${file} plain_sum)
  file(SHA256 ${OUT}/refused/${file} refused_sum)
  if(NOT plain_sum STREQUAL refused_sum)
    message(FATAL_ERROR "${file} differs under ${REFUSAL}")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})

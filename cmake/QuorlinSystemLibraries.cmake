# The system libraries the readers use, each behind an interface target named quorlin_sys_<name>.
# Such a target links the shared library, except into an executable whose
# QUORLIN_STATIC_SYSTEM_LIBRARIES property is on: that one takes the static archives, so that its
# start maps and relocates fewer shared objects (the command-line tools, which start once per
# file). A library without installed archives stays shared everywhere.
#
#   quorlin_system_library(NAME SHARED target-or-file... [ARCHIVES libfoo.a...]
#                          [ARCHIVE_DEPS item...])
#
# ARCHIVE_DEPS are what the archives need in turn (other quorlin_sys_ targets, system libraries).

set(QUORLIN_STATIC_SYSTEM_LIBRARY "$<BOOL:$<TARGET_PROPERTY:QUORLIN_STATIC_SYSTEM_LIBRARIES>>")

function(quorlin_system_library name)
  cmake_parse_arguments(ARG "" "" "SHARED;ARCHIVES;ARCHIVE_DEPS" ${ARGN})
  set(target quorlin_sys_${name})
  add_library(${target} INTERFACE)
  set(archives "")
  foreach(archive ${ARG_ARCHIVES})
    string(MAKE_C_IDENTIFIER "QUORLIN_ARCHIVE_${archive}" var)
    find_library(${var} NAMES ${archive})
    if(NOT ${var})
      set(archives "")
      break()
    endif()
    list(APPEND archives ${${var}})
  endforeach()
  if(NOT archives)
    target_link_libraries(${target} INTERFACE ${ARG_SHARED})
    return()
  endif()
  foreach(item ${ARG_SHARED})
    if(TARGET ${item})
      target_include_directories(${target} SYSTEM INTERFACE
                                 $<TARGET_PROPERTY:${item},INTERFACE_INCLUDE_DIRECTORIES>)
      target_compile_definitions(${target} INTERFACE
                                 $<TARGET_PROPERTY:${item},INTERFACE_COMPILE_DEFINITIONS>)
    endif()
    target_link_libraries(${target} INTERFACE "$<$<NOT:${QUORLIN_STATIC_SYSTEM_LIBRARY}>:${item}>")
  endforeach()
  foreach(item ${archives} ${ARG_ARCHIVE_DEPS})
    target_link_libraries(${target} INTERFACE "$<${QUORLIN_STATIC_SYSTEM_LIBRARY}:${item}>")
  endforeach()
endfunction()

# A library the programs load on first use (platform/OnDemandLibraries.cpp): its headers and the
# name to load it by (its SONAME) in QUORLIN_<NAME>_SONAME, but no link.
function(quorlin_on_demand_library name imported file)
  add_library(quorlin_sys_${name} INTERFACE)
  target_include_directories(quorlin_sys_${name} SYSTEM INTERFACE
                             $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(quorlin_sys_${name} INTERFACE ${CMAKE_DL_LIBS})
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file}
                  OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed OR NOT headers MATCHES "SONAME +([^\n]+)")
    message(FATAL_ERROR "The SONAME of ${file} could not be read with objdump.")
  endif()
  string(TOUPPER ${name} upper)
  set(QUORLIN_${upper}_SONAME ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

find_library(QUORLIN_LIBZIP_FILE NAMES zip HINTS ${LIBZIP_LIBRARY_DIRS} REQUIRED)
quorlin_on_demand_library(zip PkgConfig::LIBZIP ${QUORLIN_LIBZIP_FILE})
quorlin_on_demand_library(crypto OpenSSL::Crypto ${OPENSSL_CRYPTO_LIBRARY})

# The linked libraries, with the archives that their -dev packages install on Debian. zlib stays
# shared: libzip, loaded on demand, needs the shared library too.
find_package(Threads REQUIRED)
quorlin_system_library(zlib SHARED ZLIB::ZLIB)
quorlin_system_library(png SHARED PNG::PNG ARCHIVES libpng16.a ARCHIVE_DEPS quorlin_sys_zlib m)
quorlin_system_library(expat SHARED PkgConfig::EXPAT ARCHIVES libexpat.a ARCHIVE_DEPS m)
quorlin_system_library(gumbo SHARED PkgConfig::GUMBO ARCHIVES libgumbo.a)
quorlin_system_library(pcre2 SHARED PkgConfig::PCRE2 ARCHIVES libpcre2-16.a)
quorlin_system_library(seccomp SHARED PkgConfig::SECCOMP ARCHIVES libseccomp.a)
quorlin_system_library(fontconfig SHARED PkgConfig::FONTCONFIG
  ARCHIVES libfontconfig.a libfreetype.a libbrotlidec.a libbrotlicommon.a
  ARCHIVE_DEPS quorlin_sys_png quorlin_sys_expat quorlin_sys_zlib m)
quorlin_system_library(icu SHARED ICU::i18n ICU::uc ICU::data
  ARCHIVES libicui18n.a libicuuc.a libicudata.a
  ARCHIVE_DEPS Threads::Threads ${CMAKE_DL_LIBS} m)

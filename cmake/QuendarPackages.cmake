# Debian packages of the release programs: the target `packages` of a build
# tree makes the packages of the programs that tree builds for release:
#   aarch64 tree: quendar-ostrum and quendar-brevane (arm64)
#   x86-64 tree:  quendar-welbrin (amd64)
# into <build tree>/packages. scripts/build-packages.sh builds both trees'
# packages and gathers them in build/packages.
#
# The package version follows the source, so that a package built from
# changed source never passes for an earlier one: the top entry of
# doc/debian/changelog, then the number of commits and the commit, and a
# digest of uncommitted changes (cmake/package-version.sh says how). It is
# worked out at every build of `packages`, not when cmake configures, since
# a commit does not make cmake run again. The programs' own -v texts are
# theirs and do not follow it.

set(QUENDAR_DEB_CHANGELOG ${CMAKE_SOURCE_DIR}/doc/debian/changelog)
file(STRINGS ${QUENDAR_DEB_CHANGELOG} quendar_changelog_head LIMIT_COUNT 1)
if(NOT quendar_changelog_head MATCHES "^[a-z0-9.+-]+ \\(([0-9][A-Za-z0-9.+~-]*)\\) ")
  message(FATAL_ERROR "doc/debian/changelog: the first line must read '<source> (<version>) <distribution>; ...'")
endif()

set(QUENDAR_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packages)
set(quendar_make_deb ${CMAKE_SOURCE_DIR}/cmake/make-deb.sh)
set(quendar_man ${CMAKE_SOURCE_DIR}/doc/man)
# The units, their defaults and the log rotation that the packages install.
set(quendar_deploy ${CMAKE_SOURCE_DIR}/deploy)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
  set(quendar_deb_arch arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(quendar_deb_arch amd64)
else()
  set(quendar_deb_arch "")
endif()

set(quendar_deb_files "")
# The version, its changelog date and its origin; rewritten only when they
# change, so that the packages are made again only then (or when what they
# hold changes, or when a package is gone: each package's stamp names it,
# and a stamp whose package is missing is dropped first).
set(quendar_version_file ${QUENDAR_PACKAGE_DIR}/.version)
add_custom_target(quendar_package_version
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/package-version.sh --exclude ${CMAKE_BINARY_DIR}
          --out ${quendar_version_file} ${CMAKE_SOURCE_DIR}
  COMMAND sh -c [[for stamp in "$1"/.*.made; do [ ! -f "$stamp" ] || { read -r deb <"$stamp" && [ -f "$deb" ]; } || rm -f "$stamp"; done]]
          sh ${QUENDAR_PACKAGE_DIR}
  BYPRODUCTS ${quendar_version_file}
  COMMENT "Package version of the source tree"
  VERBATIM)

# quendar_deb(<package> PROGRAMS <dir>=<target>... MANPAGES <page>...
#             [GUIDES <guide>...] [CONFFILES <dir>=<source dir>] [FILES <dir>=<source file>...]
#             [COPYRIGHT <extra file>...]):
# one package of this tree's architecture, named <package>_<version>_<arch>.deb
# (the name is known only once the version is: the rule's output is a stamp).
# Its documentation is the README, the guides of doc/ that every tool shares
# and the guides named.
# Its control fields are cmake/packages/<package>.control, its lintian
# overrides cmake/packages/<package>.lintian-overrides, its maintainer
# scripts cmake/packages/<package>.postinst, .prerm and .postrm where they
# exist. FILES installs each file into <dir> (a path inside the package:
# lib/systemd/system, etc/default); those under etc are conffiles.
function(quendar_deb package)
  cmake_parse_arguments(ARG "" "" "PROGRAMS;MANPAGES;GUIDES;CONFFILES;FILES;COPYRIGHT" ${ARGN})
  set(data ${CMAKE_SOURCE_DIR}/cmake/packages)
  set(stamp ${QUENDAR_PACKAGE_DIR}/.${package}.made)
  set(args --name ${package} --arch ${quendar_deb_arch} --version-file ${quendar_version_file}
           --changelog ${QUENDAR_DEB_CHANGELOG} --control ${data}/${package}.control
           --copyright ${CMAKE_SOURCE_DIR}/doc/debian/copyright
           --overrides ${data}/${package}.lintian-overrides
           --doc ${CMAKE_SOURCE_DIR}/README.md --out ${QUENDAR_PACKAGE_DIR})
  if(CMAKE_STRIP)
    list(APPEND args --strip ${CMAKE_STRIP})
  endif()
  set(depends ${quendar_version_file} ${QUENDAR_DEB_CHANGELOG} ${data}/${package}.control ${data}/${package}.lintian-overrides
              ${CMAKE_SOURCE_DIR}/doc/debian/copyright ${CMAKE_SOURCE_DIR}/README.md ${quendar_make_deb})
  foreach(entry ${ARG_PROGRAMS})
    string(REGEX MATCH "^([^=]+)=(.+)$" unused "${entry}")
    list(APPEND args --program "${CMAKE_MATCH_1}=$<TARGET_FILE:${CMAKE_MATCH_2}>")
    list(APPEND depends ${CMAKE_MATCH_2})
  endforeach()
  foreach(guide common.md machine-context.md ${ARG_GUIDES})
    list(APPEND args --doc ${CMAKE_SOURCE_DIR}/doc/${guide})
    list(APPEND depends ${CMAKE_SOURCE_DIR}/doc/${guide})
  endforeach()
  foreach(page ${ARG_MANPAGES})
    list(APPEND args --man ${quendar_man}/${page})
    list(APPEND depends ${quendar_man}/${page})
  endforeach()
  foreach(entry ${ARG_CONFFILES})
    string(REGEX MATCH "^([^=]+)=(.+)$" unused "${entry}")
    list(APPEND args --conffiles "${entry}")
    file(GLOB confs ${CMAKE_MATCH_2}/*.cfg)
    list(APPEND depends ${confs})
  endforeach()
  foreach(entry ${ARG_FILES})
    string(REGEX MATCH "^([^=]+)=(.+)$" unused "${entry}")
    list(APPEND args --file "${entry}")
    list(APPEND depends ${CMAKE_MATCH_2})
  endforeach()
  foreach(script postinst prerm postrm)
    if(EXISTS ${data}/${package}.${script})
      list(APPEND args --script ${data}/${package}.${script})
      list(APPEND depends ${data}/${package}.${script})
    endif()
  endforeach()
  foreach(extra ${ARG_COPYRIGHT})
    list(APPEND args --copyright ${extra})
    list(APPEND depends ${extra})
  endforeach()
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${quendar_make_deb} ${args} --stamp ${stamp}
    DEPENDS ${depends}
    COMMENT "Packaging ${package} (${quendar_deb_arch})"
    VERBATIM)
  set(quendar_deb_files ${quendar_deb_files} ${stamp} PARENT_SCOPE)
endfunction()

if(quendar_deb_arch STREQUAL "arm64")
  if(TARGET ostrum AND TARGET ostrum-decode AND TARGET ostrum-report)
    quendar_deb(quendar-ostrum
      PROGRAMS usr/sbin=ostrum usr/bin=ostrum-decode usr/bin=ostrum-report
      MANPAGES ostrum.8 ostrum-decode.1 ostrum-report.1
      GUIDES ostrum.md watching.md
      FILES lib/systemd/system=${quendar_deploy}/systemd/quendar-ostrum-watch.service
            etc/default=${quendar_deploy}/default/quendar-ostrum-watch
            etc/logrotate.d=${quendar_deploy}/logrotate/quendar-ostrum)
  endif()
  if(TARGET brevane)
    quendar_deb(quendar-brevane
      PROGRAMS usr/sbin=brevane
      MANPAGES brevane.8
      GUIDES brevane.md watching.md
      CONFFILES ${BREVANE_SCENARIO_DIR}=${CMAKE_SOURCE_DIR}/Brevane/conf
      FILES lib/systemd/system=${quendar_deploy}/systemd/quendar-brevane-report.service
            lib/systemd/system=${quendar_deploy}/systemd/quendar-brevane-report.timer
            etc/default=${quendar_deploy}/default/quendar-brevane-report
            etc/logrotate.d=${quendar_deploy}/logrotate/quendar-brevane)
  endif()
elseif(quendar_deb_arch STREQUAL "amd64")
  if(TARGET welbrin)
    set(welbrin_programs usr/sbin=welbrin)
    set(welbrin_pages welbrin.8)
    # welbrin-report reads a finished run's directory: a user's tool, in bin.
    if(TARGET welbrin-report)
      list(APPEND welbrin_programs usr/bin=welbrin-report)
      list(APPEND welbrin_pages welbrin-report.1)
    endif()
    # fleet-report makes a playbook's fleet page on the control node, which
    # is where this package goes to read Welbrin's runs.
    if(TARGET fleet-report)
      list(APPEND welbrin_programs usr/bin=fleet-report)
      list(APPEND welbrin_pages fleet-report.1)
    endif()
    quendar_deb(quendar-welbrin
      PROGRAMS ${welbrin_programs}
      MANPAGES ${welbrin_pages}
      GUIDES welbrin.md fleet.md
      FILES etc/logrotate.d=${quendar_deploy}/logrotate/quendar-welbrin
      COPYRIGHT ${CMAKE_SOURCE_DIR}/doc/debian/copyright.quendar-welbrin)
  endif()
endif()

if(quendar_deb_files)
  add_custom_target(packages DEPENDS ${quendar_deb_files})
  add_dependencies(packages quendar_package_version)
else()
  add_custom_target(packages
    COMMAND ${CMAKE_COMMAND} -E echo "packages: this build tree (${CMAKE_SYSTEM_PROCESSOR}) builds no release program to package"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()

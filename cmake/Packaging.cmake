# Debian packages by CPack (`make package`):
#   zeqio            the desktop tool (and zeqio-cli where it is built)
#   libzeqcloud1     the cloud push library
#   libzeqcloud-dev  its header and link name
#   zeqio-tools      zeqio-sim and zeqio-cloud, for testing and demonstration
# Install rules without a component of their own land in the component that
# CMAKE_INSTALL_DEFAULT_COMPONENT_NAME names where their folder was added.
set(ZEQIO_MAINTAINER "ZeqIO developers <zeqio@zeqio.org>" CACHE STRING "Maintainer named in the packages")

execute_process(COMMAND date -u -R -d "${ZEQIO_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE ZEQIO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Each package carries the copyright and the changelog, compressed as Debian wants it.
set(doc ${CMAKE_BINARY_DIR}/package-doc)
configure_file(${CMAKE_SOURCE_DIR}/data/debian/changelog ${doc}/changelog @ONLY)
add_custom_command(OUTPUT ${doc}/changelog.gz
  COMMAND gzip -9nf -k ${doc}/changelog
  DEPENDS ${doc}/changelog)
add_custom_target(zeqio-package-doc ALL DEPENDS ${doc}/changelog.gz)

set(ZEQIO_PACKAGES zeqio libzeqcloud1 libzeqcloud-dev zeqio-tools)
# The user's guide in both languages and the README (their pictures are made
# by `make screenshots` and stay in the build).
install(FILES ${CMAKE_SOURCE_DIR}/docs/guide.md ${CMAKE_SOURCE_DIR}/docs/guide.zh.md ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zeqio COMPONENT zeqio)
foreach(component ${ZEQIO_PACKAGES})
  install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright ${doc}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component} COMPONENT ${component})
  # Our manual pages go compressed, also those a folder installs plainly.
  install(CODE "
    file(GLOB pages \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/zeqio*.1\")
    foreach(page \${pages})
      execute_process(COMMAND gzip -9nf \${page} COMMAND_ERROR_IS_FATAL ANY)
    endforeach()" COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeqio)
set(CPACK_PACKAGE_VENDOR "ZeqIO developers")
set(CPACK_PACKAGE_CONTACT "${ZEQIO_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ZEQIO_PACKAGES})
set(CPACK_COMPONENTS_GROUPING IGNORE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEQIO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zeqio.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs link the library built here: dpkg-shlibdeps finds it in the build
# tree, and the packages name it themselves (below), at this very version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib/zeqcloud)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(same_version "(= ${PROJECT_VERSION})")

foreach(component ${ZEQIO_PACKAGES})
  string(TOUPPER ${component} C)
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${component})
endforeach()
# What the tool loads at run time that no linker records: a font with the
# Chinese glyphs (the interface, the Language menu's entry, the cloud's device
# names) and the SVG plugins the window icon needs.
set(CPACK_DEBIAN_ZEQIO_PACKAGE_DEPENDS "libzeqcloud1 ${same_version}, fonts-noto-cjk | fonts-wqy-microhei, libqt6svg6")
set(CPACK_DEBIAN_LIBZEQCLOUD1_PACKAGE_SECTION libs)
# The linker cache is refreshed by dpkg's ldconfig trigger, not by maintainer
# scripts calling ldconfig (which cpack would write otherwise).
set(CPACK_DEBIAN_LIBZEQCLOUD1_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/data/debian/libzeqcloud1/triggers
    ${CMAKE_SOURCE_DIR}/data/debian/libzeqcloud1/postinst ${CMAKE_SOURCE_DIR}/data/debian/libzeqcloud1/postrm)
set(CPACK_DEBIAN_LIBZEQCLOUD1_PACKAGE_CONTROL_STRICT_PERMISSION ON)
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/libzeqcloud1/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME libzeqcloud1 COMPONENT libzeqcloud1)
set(CPACK_DEBIAN_LIBZEQCLOUD-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBZEQCLOUD-DEV_PACKAGE_DEPENDS "libzeqcloud1 ${same_version}")
# zeqio-cloud runs the broker, hashes its passwords and makes its certificates with these.
set(CPACK_DEBIAN_ZEQIO-TOOLS_PACKAGE_DEPENDS "mosquitto, openssl")

set(CPACK_COMPONENT_ZEQIO_DESCRIPTION "configure and control Modbus I/O controllers
ZeqIO configures and controls the TR8-LW, TR8-LC, TR4-LW and TR4-LC I/O
controllers over a serial port (Modbus RTU) or the LAN: parameters, live
inputs and outputs, logic and device commands, network search, firmware
upgrade and the maker's cloud. Every frame is shown in the log.")
set(CPACK_COMPONENT_LIBZEQCLOUD1_DESCRIPTION "ZeqIO cloud push library
libzeqcloud connects a program to the ZeqIO cloud over MQTT with TLS and
pushes device values there. It has a plain C interface and needs no Qt.")
set(CPACK_COMPONENT_LIBZEQCLOUD-DEV_DESCRIPTION "ZeqIO cloud push library - development files
libzeqcloud connects a program to the ZeqIO cloud over MQTT with TLS and
pushes device values there. This package holds the header and the link
name for building programs against the library.")
set(CPACK_COMPONENT_ZEQIO-TOOLS_DESCRIPTION "controller and cloud simulators for ZeqIO
zeqio-sim simulates the I/O controllers on a pseudo-terminal, on TCP and on
UDP search, with faults on demand; zeqio-cloud serves the cloud's REST
interface over HTTPS and an MQTT broker with TLS. Both are for testing and
demonstration.")

# `make package` builds only what goes into the packages, not the tests; cpack
# installs what zeqio-packaged built rather than building everything first.
set(CMAKE_SKIP_PACKAGE_ALL_DEPENDENCY ON)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)

add_custom_target(zeqio-packaged)
add_dependencies(zeqio-packaged zeqio zeqcloud zeqio-sim zeqio-cloud zeqio-icons zeqio-package-doc)
# The terminal front end comes with the tool where it is built.
if(TARGET zeqio-cli)
  add_dependencies(zeqio-packaged zeqio-cli)
endif()

# lintian and the unpack test on the packages cpack left in the build folder.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(debs)
foreach(component ${ZEQIO_PACKAGES})
  list(APPEND debs ${CMAKE_BINARY_DIR}/${component}_${PROJECT_VERSION}_${deb_arch}.deb)
endforeach()
add_custom_target(package-check
  COMMAND lintian --fail-on error ${debs}
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/package/tst_package_unpack.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
          ${CMAKE_INSTALL_LIBDIR} ${CMAKE_BINARY_DIR}
  USES_TERMINAL)

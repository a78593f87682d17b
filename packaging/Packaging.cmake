# Debian packages, built by CPack from the install rules (scripts/package).
#
#   orvelle              the program, its resources, desktop entry and metainfo
#   brackwell-apt-source the maker's signed repository as an APT source and the
#                        keyring that verifies it; Debian lets only packages
#                        named *-apt-source install APT sources
#
# The version is the project version plus the build number, the same pair the
# About pane shows.

set(ORVELLE_APT_REPOSITORY_ADDRESS "https://brackwell.example/apt" CACHE STRING "The maker's signed APT repository")
set(ORVELLE_APT_REPOSITORY_SUITE "stable" CACHE STRING "Suite of the maker's APT repository")
set(ORVELLE_RELEASE_DATE "2026-12-16" CACHE STRING "Release date of this version (YYYY-MM-DD)")
set(ORVELLE_SCREENSHOTS_ADDRESS "${ORVELLE_WEBSITE_ADDRESS}/orvelle/screenshots" CACHE STRING
    "Where the pictures of docs/screenshots are published, for software centres")
set(ORVELLE_PACKAGE_MAINTAINER "Brackwell Technologies Limited <packages@brackwell.example>")
set(ORVELLE_PACKAGE_VERSION "${PROJECT_VERSION}-${ORVELLE_BUILD_NUMBER}")

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ORVELLE_PACKAGE_ARCHITECTURE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(ORVELLE_PACKAGE_FILE "orvelle_${ORVELLE_PACKAGE_VERSION}_${ORVELLE_PACKAGE_ARCHITECTURE}.deb")

# Updates work only for the program at the place its package puts it.
target_compile_definitions(orvelle_platform PUBLIC ORVELLE_PACKAGED_PROGRAM="/usr/${CMAKE_INSTALL_BINDIR}/orvelle")

set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_dir})

execute_process(COMMAND date -u -R -d "${ORVELLE_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE ORVELLE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_result)
if(NOT date_result EQUAL 0)
  message(FATAL_ERROR "ORVELLE_RELEASE_DATE is not a date: ${ORVELLE_RELEASE_DATE}")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/tech.brackwell.Orvelle.metainfo.xml.in
               ${packaging_dir}/tech.brackwell.Orvelle.metainfo.xml @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/brackwell.sources.in ${packaging_dir}/brackwell.sources @ONLY)
file(WRITE ${packaging_dir}/conffiles "/etc/apt/sources.list.d/brackwell.sources\n")

# A Debian changelog and copyright for each package, under its doc folder.
foreach(PACKAGE_NAME orvelle brackwell-apt-source)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${packaging_dir}/${PACKAGE_NAME}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${packaging_dir}/${PACKAGE_NAME}/changelog.Debian.gz
    COMMAND gzip -9nf -k changelog.Debian
    WORKING_DIRECTORY ${packaging_dir}/${PACKAGE_NAME}
    DEPENDS ${packaging_dir}/${PACKAGE_NAME}/changelog.Debian)
  list(APPEND packaging_outputs ${packaging_dir}/${PACKAGE_NAME}/changelog.Debian.gz)
  install(FILES ${packaging_dir}/${PACKAGE_NAME}/changelog.Debian.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PACKAGE_NAME} COMPONENT ${PACKAGE_NAME})
endforeach()

# The manual page.
add_custom_command(OUTPUT ${packaging_dir}/orvelle.1.gz
  COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/orvelle.1 > ${packaging_dir}/orvelle.1.gz
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/orvelle.1)
list(APPEND packaging_outputs ${packaging_dir}/orvelle.1.gz)
install(FILES ${packaging_dir}/orvelle.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT orvelle)

# The keyring APT reads: the binary form of the public key kept in the tree.
find_program(GPG_EXECUTABLE gpg REQUIRED)
add_custom_command(OUTPUT ${packaging_dir}/brackwell-archive-keyring.gpg
  COMMAND ${CMAKE_COMMAND} -E rm -f ${packaging_dir}/brackwell-archive-keyring.gpg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_dir}/gnupg
  COMMAND chmod 700 ${packaging_dir}/gnupg
  COMMAND ${CMAKE_COMMAND} -E env GNUPGHOME=${packaging_dir}/gnupg
          ${GPG_EXECUTABLE} --batch --no-options --dearmor
          --output ${packaging_dir}/brackwell-archive-keyring.gpg ${CMAKE_CURRENT_LIST_DIR}/brackwell-archive-keyring.asc
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/brackwell-archive-keyring.asc)
list(APPEND packaging_outputs ${packaging_dir}/brackwell-archive-keyring.gpg)
add_custom_target(orvelle_packaging_files ALL DEPENDS ${packaging_outputs})

install(FILES ${CMAKE_BINARY_DIR}/translated/tech.brackwell.Orvelle.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT orvelle)
# The desktop entry is D-Bus activatable: the session bus starts the program
# for the desktop's launch and for its actions.
# Written at install time: it names the program where this install puts it
# (the package's /usr, or the prefix of a plain cmake --install).
install(CODE "
  set(ORVELLE_SERVICE_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orvelle\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/tech.brackwell.Orvelle.service.in\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services/tech.brackwell.Orvelle.service\" @ONLY)
" COMPONENT orvelle)
# APT reads sources from /etc whatever the install prefix.
install(FILES ${packaging_dir}/brackwell.sources DESTINATION /etc/apt/sources.list.d COMPONENT brackwell-apt-source)
install(FILES ${packaging_dir}/brackwell-archive-keyring.gpg DESTINATION ${CMAKE_INSTALL_DATADIR}/keyrings COMPONENT brackwell-apt-source)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvelle)
set(CPACK_PACKAGE_VENDOR "Brackwell Technologies Limited")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ORVELLE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL orvelle brackwell-apt-source)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORVELLE_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVELLE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVELLE_WEBSITE_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_ORVELLE_PACKAGE_NAME orvelle)
set(CPACK_DEBIAN_ORVELLE_PACKAGE_SECTION x11)
# Runtime libraries come from the ones the program links, read by dpkg-shlibdeps.
set(CPACK_DEBIAN_ORVELLE_PACKAGE_SHLIBDEPS ON)
# The desktop entry's actions run gapplication.
# Videos and pictures play through the web engine's GStreamer: the base and
# good plugins hold WebM (VP8/VP9), Matroska, MP4 demuxing and the picture
# formats; H.264 and the other common codecs come with the libav plugins.
set(CPACK_DEBIAN_ORVELLE_PACKAGE_DEPENDS "brackwell-apt-source, libglib2.0-bin, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
# Updates are found and installed through the PackageKit daemon. Recommended,
# not required: APT installs it by default, while the wallpaper itself works
# without it (the About pane then says why there are no updates).
set(CPACK_DEBIAN_ORVELLE_PACKAGE_RECOMMENDS "packagekit, gstreamer1.0-libav, gstreamer1.0-plugins-bad")
set(CPACK_COMPONENT_ORVELLE_DESCRIPTION "web page as a live desktop wallpaper
Orvelle shows a web page behind the desktop icons of every monitor and on
every workspace, controlled from a tray menu and a settings window. It pauses
by itself while the screen is locked, the displays sleep, another user is
active or the machine runs hot.")

set(CPACK_DEBIAN_BRACKWELL-APT-SOURCE_PACKAGE_NAME brackwell-apt-source)
set(CPACK_DEBIAN_BRACKWELL-APT-SOURCE_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_BRACKWELL-APT-SOURCE_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_BRACKWELL-APT-SOURCE_PACKAGE_CONTROL_EXTRA ${packaging_dir}/conffiles
    ${CMAKE_CURRENT_LIST_DIR}/brackwell-apt-source/preinst ${CMAKE_CURRENT_LIST_DIR}/brackwell-apt-source/postrm)
set(CPACK_COMPONENT_BRACKWELL-APT-SOURCE_DESCRIPTION "package repository of Brackwell Technologies
The signed APT repository that Orvelle and the other programs of the Kestrin
Suite are installed and updated from, with the keyring that verifies it.")

include(CPack)

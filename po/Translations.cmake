# Translations through gettext, in the domain tech.brackwell.Orvelle.
#
#   po/POTFILES    the sources with marked texts
#   po/LINGUAS     the languages with a catalogue, po/<language>.po
#
# The build makes the template (po/tech.brackwell.Orvelle.pot in the build
# tree) from the sources, the desktop entry and the metainfo; compiles each
# catalogue into locale/<language>/LC_MESSAGES beside the executable, where a
# program run from the build tree finds it; and writes the translated desktop
# entry and metainfo that the package installs.

find_program(XGETTEXT_EXECUTABLE xgettext REQUIRED)
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

set(ORVELLE_TRANSLATION_DOMAIN tech.brackwell.Orvelle)
set(ORVELLE_PO_DIR ${CMAKE_SOURCE_DIR}/po)
set(ORVELLE_TRANSLATION_TEMPLATE ${CMAKE_BINARY_DIR}/po/${ORVELLE_TRANSLATION_DOMAIN}.pot)
file(STRINGS ${ORVELLE_PO_DIR}/LINGUAS ORVELLE_LINGUAS REGEX "^[^#]")
file(STRINGS ${ORVELLE_PO_DIR}/POTFILES ORVELLE_POTFILES REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVELLE_PO_DIR}/LINGUAS ${ORVELLE_PO_DIR}/POTFILES)

# The keywords of Foundation/Translation.h; tests/Translations reuse them.
set(ORVELLE_XGETTEXT_KEYWORDS --keyword=_ --keyword=N_ --keyword=translated --keyword=translatedPlural:1,2
    --keyword=translatedInContext:1c,2)
set(ORVELLE_DESKTOP_ENTRY_TEMPLATE ${CMAKE_SOURCE_DIR}/resources/tech.brackwell.Orvelle.desktop)
set(ORVELLE_METAINFO_TEMPLATE ${CMAKE_BINARY_DIR}/packaging/tech.brackwell.Orvelle.metainfo.xml)
set(translated_dir ${CMAKE_BINARY_DIR}/translated)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/po ${translated_dir})

list(TRANSFORM ORVELLE_POTFILES PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE potfile_paths)
add_custom_command(OUTPUT ${ORVELLE_TRANSLATION_TEMPLATE}
  COMMAND ${XGETTEXT_EXECUTABLE} --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: ${ORVELLE_XGETTEXT_KEYWORDS}
          --package-name=Orvelle --package-version=${PROJECT_VERSION} --msgid-bugs-address=${ORVELLE_WEBSITE_ADDRESS}
          --sort-by-file --output=${ORVELLE_TRANSLATION_TEMPLATE} ${ORVELLE_POTFILES}
  COMMAND ${XGETTEXT_EXECUTABLE} --join-existing --language=Desktop --output=${ORVELLE_TRANSLATION_TEMPLATE}
          resources/tech.brackwell.Orvelle.desktop
  COMMAND ${XGETTEXT_EXECUTABLE} --join-existing --output=${ORVELLE_TRANSLATION_TEMPLATE} ${ORVELLE_METAINFO_TEMPLATE}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${potfile_paths} ${ORVELLE_DESKTOP_ENTRY_TEMPLATE} ${ORVELLE_METAINFO_TEMPLATE} ${ORVELLE_PO_DIR}/POTFILES
  VERBATIM)
set(translation_outputs ${ORVELLE_TRANSLATION_TEMPLATE})

foreach(language ${ORVELLE_LINGUAS})
  set(catalogue ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES/${ORVELLE_TRANSLATION_DOMAIN}.mo)
  add_custom_command(OUTPUT ${catalogue}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES
    COMMAND ${MSGFMT_EXECUTABLE} --check --output-file=${catalogue} ${ORVELLE_PO_DIR}/${language}.po
    DEPENDS ${ORVELLE_PO_DIR}/${language}.po VERBATIM)
  list(APPEND translation_outputs ${catalogue})
  install(FILES ${catalogue} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES COMPONENT orvelle)
endforeach()

# The desktop entry and metainfo with every language's texts merged in.
list(TRANSFORM ORVELLE_LINGUAS APPEND .po OUTPUT_VARIABLE po_files)
list(TRANSFORM po_files PREPEND ${ORVELLE_PO_DIR}/)
add_custom_command(OUTPUT ${translated_dir}/tech.brackwell.Orvelle.desktop
  COMMAND ${MSGFMT_EXECUTABLE} --desktop --template=${ORVELLE_DESKTOP_ENTRY_TEMPLATE} -d ${ORVELLE_PO_DIR}
          --output-file=${translated_dir}/tech.brackwell.Orvelle.desktop
  DEPENDS ${ORVELLE_DESKTOP_ENTRY_TEMPLATE} ${po_files} ${ORVELLE_PO_DIR}/LINGUAS VERBATIM)
add_custom_command(OUTPUT ${translated_dir}/tech.brackwell.Orvelle.metainfo.xml
  COMMAND ${MSGFMT_EXECUTABLE} --xml --template=${ORVELLE_METAINFO_TEMPLATE} -d ${ORVELLE_PO_DIR}
          --output-file=${translated_dir}/tech.brackwell.Orvelle.metainfo.xml
  DEPENDS ${ORVELLE_METAINFO_TEMPLATE} ${po_files} ${ORVELLE_PO_DIR}/LINGUAS VERBATIM)
list(APPEND translation_outputs ${translated_dir}/tech.brackwell.Orvelle.desktop ${translated_dir}/tech.brackwell.Orvelle.metainfo.xml)
add_custom_target(orvelle_translations ALL DEPENDS ${translation_outputs})

set_property(SOURCE src/App/Linux/TranslationSetup.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  ORVELLE_INSTALLED_LOCALE_DIR="${CMAKE_INSTALL_FULL_LOCALEDIR}")

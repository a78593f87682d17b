# Checks of the translations: every catalogue compiles cleanly and is
# complete, the template holds every marked text of the sources, and the core
# tests read texts through the build tree's real catalogues.

add_test(NAME TranslationCatalogues COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/Translations/check-catalogues
  ${ORVELLE_PO_DIR} ${ORVELLE_TRANSLATION_TEMPLATE})
add_test(NAME TranslationTemplate COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/Translations/check-template
  ${ORVELLE_TRANSLATION_TEMPLATE} ${CMAKE_SOURCE_DIR} ${ORVELLE_XGETTEXT_KEYWORDS})
set_tests_properties(TranslationCatalogues TranslationTemplate PROPERTIES LABELS core TIMEOUT 120)

# A catalogue with some texts only, for the fallback test.
set(partial_catalogue ${CMAKE_CURRENT_BINARY_DIR}/partial-locale/de/LC_MESSAGES/${ORVELLE_TRANSLATION_DOMAIN}.mo)
add_custom_command(OUTPUT ${partial_catalogue}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/partial-locale/de/LC_MESSAGES
  COMMAND ${MSGFMT_EXECUTABLE} --check --output-file=${partial_catalogue} ${CMAKE_CURRENT_SOURCE_DIR}/Translations/partial-de.po
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Translations/partial-de.po VERBATIM)
add_custom_target(orvelle_test_catalogues DEPENDS ${partial_catalogue})
add_dependencies(orvelle_core_tests orvelle_translations orvelle_test_catalogues)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/Foundation/TranslationTests.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  ORVELLE_BUILD_LOCALE_DIR="${CMAKE_BINARY_DIR}/locale"
  ORVELLE_PARTIAL_LOCALE_DIR="${CMAKE_CURRENT_BINARY_DIR}/partial-locale")

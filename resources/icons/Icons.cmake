# Icons: the scalable application icon and the tray's symbolic one as drawn,
# and the application icon rendered at the sizes desktops look for first. The
# build tree's icons/ has the installed layout, so the program run from there
# finds them the same way.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_sources ${CMAKE_CURRENT_LIST_DIR}/hicolor)
set(icon_tree ${CMAKE_BINARY_DIR}/icons/hicolor)
set(application_icon_svg ${icon_sources}/scalable/apps/tech.brackwell.Orvelle.svg)
set(icon_outputs)
foreach(icon scalable/apps/tech.brackwell.Orvelle.svg symbolic/apps/tech.brackwell.Orvelle-symbolic.svg)
  add_custom_command(OUTPUT ${icon_tree}/${icon}
    COMMAND ${CMAKE_COMMAND} -E copy ${icon_sources}/${icon} ${icon_tree}/${icon}
    DEPENDS ${icon_sources}/${icon})
  list(APPEND icon_outputs ${icon_tree}/${icon})
endforeach()
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${icon_tree}/${size}x${size}/apps/tech.brackwell.Orvelle.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_tree}/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio --output ${png} ${application_icon_svg}
    DEPENDS ${application_icon_svg})
  list(APPEND icon_outputs ${png})
endforeach()
add_custom_target(orvelle_icons ALL DEPENDS ${icon_outputs})
install(DIRECTORY ${icon_tree} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT orvelle)

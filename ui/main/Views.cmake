# The views of the game window: lobby, game view with its captions grid, chat and users list. The
# window (TFormMain) links them and implements IViewHost.
find_package(Qt6 REQUIRED COMPONENTS Widgets Gui Core)

oru_library(ui_views
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SkinColours.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LobbyView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CaptionsGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChatView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChatFind.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Mentions.cpp
  DEPS oru::ui_base oru::engine oru::profile oru::media Qt6::Widgets Qt6::Gui Qt6::Core
)
set_target_properties(oru_ui_views PROPERTIES AUTOMOC ON)

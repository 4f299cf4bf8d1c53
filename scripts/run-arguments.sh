# Read by run.sh (source it): what run.sh makes of its arguments before it starts the player.
#
#   player_arguments ARGS...
#
# sets
#   player_args   the player's arguments: ARGS, after the content to open when ARGS name none
#                 (the bundled assignment, named from the top folder, or from anywhere when
#                 top_prefix holds the top folder's path and a "/"; or the parameters of
#                 PLAYER_PARAMS, parted at blanks with no quoting: a value with a blank is given
#                 as an argument)
#   wants_help    1 when ARGS ask for the player's options (--help, -h)
#   screenshot    1 with --screenshot
#   printing      1 with --print-to
#   mistake       the player's own words for a mistake in its options (an unknown option, an
#                 option without its value), empty when there is none: run.sh says it before
#                 anything else, as the player would
#
# Content is named by --page or a Source, GetNavigationListURL or LocalAssignment parameter,
# whose names are compared without regard to case, as the player compares them. The value of
# an option that takes one (--script source=x.txt) is no parameter; an option's value may also
# follow it after an equals sign (--page=FILE), as the player takes it.
player_arguments() {
  local default_params=("LocalAssignment=${top_prefix:-}examples/assignment.xml")
  if [ -n "${PLAYER_PARAMS:-}" ]; then
    read -r -a default_params <<< "$PLAYER_PARAMS"
  fi
  wants_help=0
  screenshot=0
  printing=0
  mistake=""
  local given_content=0 value_next=0 a lower option=""
  for a in "$@"; do
    if [ "$value_next" -eq 1 ]; then
      value_next=0
      continue
    fi
    lower=${a,,}
    option=$a
    case "$a" in
      --help|-h|--screenshot|--print-to|--page|--lib|--script|--evt) ;;
      --screenshot=?*|--print-to=?*|--page=?*|--lib=?*|--script=?*|--evt=?*) ;;
      --screenshot=|--print-to=|--page=|--lib=|--script=|--evt=)
        [ -n "$mistake" ] || mistake="${a%=} wants a value" ;;
      --*) [ -n "$mistake" ] || mistake="unknown option $a" ;;
    esac
    case "$lower" in
      --help|-h) wants_help=1 ;;
      --screenshot) screenshot=1; value_next=1 ;;
      --screenshot=*) screenshot=1 ;;
      --print-to) printing=1; value_next=1 ;;
      --print-to=*) printing=1 ;;
      --page) given_content=1; value_next=1 ;;
      --page=*) given_content=1 ;;
      --lib|--script|--evt) value_next=1 ;;
      source=*|getnavigationlisturl=*|localassignment=*) given_content=1 ;;
    esac
  done
  if [ "$value_next" -eq 1 ] && [ -z "$mistake" ]; then
    mistake="$option wants a value"
  fi
  if [ "$given_content" -eq 0 ]; then
    player_args=("${default_params[@]}" "$@")
  else
    player_args=("$@")
  fi
}

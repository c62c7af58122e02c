# The window as the window system sees it: name, size, minimum size, class and
# icon; a close request without unsaved changes ends the editor quietly; no
# display is one line on standard error and status 1.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

no_display_error=$(env -u DISPLAY TMPDIR="$E2E_DIR/tmp" timeout "$PATIENCE" "$CORVANE" 2>&1 >"$E2E_DIR/no-display-stdout")
status=$?
[ "$status" -eq 1 ] || fail "without a display the status is $status, not 1"
[ "$no_display_error" = "Error: X11: The DISPLAY environment variable is missing" ] ||
  fail "without a display it said: $no_display_error"

start_display
start_corvane
wait_window

expect_window_size 1440 900 980 640

class=$(xprop -id "$WINDOW" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "corvane", "corvane"' ] || fail "class: $class"

# The icon is set just after the window is shown.
icon_of_window() {
  xprop -id "$WINDOW" -notype 32c _NET_WM_ICON | cut -c1-40
}
icon_is_set() {
  case "$(icon_of_window)" in
    "_NET_WM_ICON = 256, 256, "*) return 0 ;;
    *) return 1 ;;
  esac
}
eventually icon_is_set || fail "icon: $(icon_of_window)"

send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
[ ! -s "$E2E_DIR/stdout" ] || fail "it wrote to standard output: $(head -c 400 "$E2E_DIR/stdout")"
[ ! -s "$E2E_DIR/stderr" ] || fail "it wrote to standard error"
echo "window: ok"

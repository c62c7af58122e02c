# The wheel acts where it was turned, though the pointer moves on at once and
# a busy editor finds both waiting together: Ctrl+wheel zooms about the point
# it turned at, the wheel scrolls the canvas only when it turned over it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/held_wheel.sh"
e2e_init "$@"

start_display
wheel_cases 1

echo "wheel: ok"

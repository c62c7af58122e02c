# The cases of wheel_test.sh on a screen of twice the density (set up as
# hidpi_test.sh does), where window points are pixels halved.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/held_wheel.sh"
e2e_init "$@"

start_double_density_display
wheel_cases 2

echo "hidpi wheel: ok"

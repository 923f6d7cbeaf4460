# Sourced by the release's bash scripts. A command run as `interruptible COMMAND...` is stopped
# with the script on Ctrl-C (SIGINT) or SIGTERM, and the script then exits 130 through its EXIT
# trap. Bash alone would not stop: a child that ends on its own after SIGINT (as CTest does,
# reporting a failed test) makes bash take the signal as handled and go on. Here the command
# runs in a session of its own (setsid), so that the signal comes to this script alone, which
# waits with `wait` (a trapped signal interrupts it at once) and then ends the command's whole
# process group with SIGTERM: its children and theirs too. It must be called from the script's
# own shell, not a subshell, whose traps are reset, so that the script knows the child to end.
interruptible_child=
interruptible_stop() {
  trap - INT TERM
  if [ -n "$interruptible_child" ]; then
    kill -TERM -- "-$interruptible_child" 2> /dev/null || true
    wait "$interruptible_child" 2> /dev/null || true
  fi
  exit 130
}
trap interruptible_stop INT TERM
interruptible() {
  setsid "$@" <&0 &
  interruptible_child=$!
  local status=0
  wait "$interruptible_child" || status=$?
  interruptible_child=
  return "$status"
}

# Runs vlwd for the scripts that test it (sourced): make_program_directory
# copies the install tree beside vlwd into $work/program/ with a default
# project on the TCP link, so that start-up loads no BIOS (with no board on a
# serial port it would stop at its error box); start_vlwd starts vlwd in the
# background, its whole life bounded, and returns once it says it is ready;
# end_vlwd sends SIGTERM and waits for its exit. Both fail the test with
# vlwd's output when it does not come up or does not end.
# Needs $work (a folder of the test's own).

make_program_directory() {
  local tree
  tree=$(dirname "$1")
  mkdir -p "$work/program"
  cp -r "$tree/ENGLISH.DLL" "$tree/libTethrel.so" "$tree/Lib.dir" "$tree/bios" "$tree/lib" "$work/program/"
  printf '[COMM]\r\nuse TCP=1\r\n' >"$work/program/default.vlp"
  export VLW_PROGRAM_DIR="$work/program/"
}

start_vlwd() {
  mkfifo "$work/ready"
  # Killed after two minutes: a hung program fails the test instead of
  # stalling it.
  VLW_READY_FD=3 timeout --signal=KILL 120 "$@" >"$work/out" 2>&1 3>"$work/ready" &
  vlwd_pid=$!
  local line=
  read -r -t 90 line <"$work/ready" || true
  if [ "$line" != ready ]; then
    echo "vlwd did not say it was ready"
    kill -KILL "$vlwd_pid" 2>/dev/null
    wait "$vlwd_pid"
    cat "$work/out"
    exit 1
  fi
}

end_vlwd() {
  kill -TERM "$vlwd_pid"
  local status=0
  wait "$vlwd_pid" || status=$?
  if [ "$status" -ne 0 ]; then echo "exit status $status"; cat "$work/out"; exit 1; fi
}

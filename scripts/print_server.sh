#!/usr/bin/env bash
# A private print system for the printing tests: its own cupsd on 127.0.0.1:PORT with its
# configuration, spool and logs under FOLDER, never the computer's own print server.
#   print_server.sh start FOLDER PORT   prints the CUPS_SERVER and output folder lines to source
#   print_server.sh stop FOLDER
# Queues: VarnokeRoll (an 80 mm roll, the default), VarnokeA4 (A4) and VarnokeClosed (for refusing
# tests), all cups-pdf, which writes what it receives as PDF files into FOLDER/out; VarnokeDrops and
# VarnokeStops, whose printer is unplugged a second into each job: the first gives the job up, the
# second stops, the job waiting (cupsenable and cancel put it right).
set -euo pipefail

# The cupsd started on FOLDER's configuration (also one left by a run that was killed), never another.
stop() {
  local folder=$1 pid cmd line
  for cmd in /proc/[0-9]*/cmdline; do
    pid=${cmd#/proc/}
    pid=${pid%/cmdline}
    # Read whole before matching: grep -q in a pipe ends early, and under pipefail the cut-off
    # reader made a found server look like no match.
    line=$( { tr '\0' ' ' <"$cmd"; } 2>/dev/null) || continue
    [[ "$line" == *"cupsd -f -c $folder/cupsd.conf "* ]] || continue
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -f "$folder/cupsd.pid"
  if [ -f "$folder/placed-conf" ]; then
    rm -f "$(cat "$folder/placed-conf")"
    rm -f "$folder/placed-conf"
  fi
}

start() {
  local folder=$1 port=$2 cupspdf=/usr/lib/cups/backend/cups-pdf ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/cupsd ] || [ ! -x "$cupspdf" ] || [ ! -f "$ppd" ]; then
    echo "print server: not started (needs root, cups and printer-driver-cups-pdf)" >&2
    return 0
  fi
  stop "$folder" # a leftover of a run that was killed
  rm -rf "$folder"
  mkdir -p "$folder"/{etc/ppd,spool/tmp,cache,state,log,out,bin/backend}
  chmod 755 "$folder" "$folder/out"
  chmod 1777 "$folder/spool/tmp"
  cat >"$folder/etc/cups-files.conf" <<EOF
ServerRoot $folder/etc
RequestRoot $folder/spool
TempDir $folder/spool/tmp
CacheDir $folder/cache
StateDir $folder/state
ServerBin $folder/bin
DataDir /usr/share/cups
AccessLog $folder/log/access_log
ErrorLog $folder/log/error_log
PageLog $folder/log/page_log
Printcap $folder/printcap
SystemGroup root
User lp
Group lp
FileDevice No
EOF
  cat >"$folder/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
LogLevel info
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
MaxJobs 0
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  cp "$folder/cupsd.conf" "$folder/etc/cupsd.conf"
  # The server's own programs are the system's; of the backends only cups-pdf.
  for d in /usr/lib/cups/*; do
    [ "$(basename "$d")" = backend ] || ln -s "$d" "$folder/bin/$(basename "$d")"
  done
  ln -s "$cupspdf" "$folder/bin/backend/cups-pdf"
  # A printer that takes the data and is gone a second later, as one unplugged.
  cat >"$folder/bin/backend/varnoke-unplugged" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct varnoke-unplugged "Varnoke" "A printer unplugged a second into each job"'
  exit 0
fi
[ $# -eq 5 ] && cat >/dev/null
sleep 1
echo "ERROR: printer not connected" >&2
exit 1
EOF
  chmod 755 "$folder/bin/backend/varnoke-unplugged"
  printf '%s\n' "Out $folder/out" "AnonDirName $folder/out" "Spool $folder/spool/cups-pdf" "GSTmp $folder/spool/tmp" \
    "Log $folder/log" "Label 1" "Grp root" >"$folder/etc/cups-pdf.conf"
  # cups-pdf reads its configuration from /etc/cups only: cups-pdf.conf for the address
  # cups-pdf:/, cups-pdf-NAME.conf for cups-pdf:/NAME. The server runs in its own mount namespace,
  # where cups-pdf.conf is the private one; where that is not allowed (some containers), the
  # private one is put there under this folder's own name until the server stops
  # (VARNOKE_PRINT_NO_NAMESPACE=1 takes that way too).
  local conf=/etc/cups/cups-pdf.conf uri=cups-pdf:/ namespace=1
  if [ -n "${VARNOKE_PRINT_NO_NAMESPACE:-}" ] || [ ! -f "$conf" ] ||
    ! unshare -m --propagation private sh -c 'mount --bind "$1" "$2"' _ "$folder/etc/cups-pdf.conf" "$conf" 2>/dev/null; then
    namespace=0
    uri=cups-pdf:/varnoke-$(basename "$folder")
    conf=/etc/cups/cups-pdf-varnoke-$(basename "$folder").conf
    cp "$folder/etc/cups-pdf.conf" "$conf"
    echo "$conf" >"$folder/placed-conf"
  fi
  local cupsd=(/usr/sbin/cupsd -f -c "$folder/cupsd.conf" -s "$folder/etc/cups-files.conf")
  if [ "$namespace" = 1 ]; then
    unshare -m --propagation private bash -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' \
      _ "$folder/etc/cups-pdf.conf" "$conf" "${cupsd[@]}" </dev/null >"$folder/log/cupsd.out" 2>&1 &
  else
    "${cupsd[@]}" </dev/null >"$folder/log/cupsd.out" 2>&1 &
  fi
  echo $! >"$folder/cupsd.pid"
  local server=127.0.0.1:$port
  for _ in $(seq 100); do
    CUPS_SERVER=$server lpstat -r >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! CUPS_SERVER=$server lpstat -r >/dev/null 2>&1; then
    echo "print server: cupsd did not answer on $server:" >&2
    cat "$folder/log/cupsd.out" "$folder/log/error_log" >&2 2>/dev/null || true
    stop "$folder"
    return 0
  fi
  local queue size added
  for queue in VarnokeRoll:Custom.226.77x600 VarnokeA4:A4 VarnokeClosed:A4; do
    size=${queue#*:}
    queue=${queue%%:*}
    # A cupsd that has just answered lpstat may still refuse its first lpadmin ("Bad file
    # descriptor"), so each queue is tried a few times before the server counts as not started.
    # pdftocairo turns the PDF into the PostScript cups-pdf takes with its text still readable.
    added=0
    for _ in $(seq 20); do
      if CUPS_SERVER=$server lpadmin -p "$queue" -E -v "$uri" -P "$ppd" -o PageSize="$size" \
        -o pdftops-renderer-default=pdftocairo 2>"$folder/log/lpadmin.err"; then
        added=1
        break
      fi
      sleep 0.25
    done
    if [ "$added" = 0 ]; then
      echo "print server: could not add the queue $queue on $server:" >&2
      cat "$folder/log/lpadmin.err" >&2
      stop "$folder"
      return 0
    fi
  done
  for queue in VarnokeDrops:abort-job VarnokeStops:stop-printer; do
    if ! CUPS_SERVER=$server lpadmin -p "${queue%%:*}" -E -v varnoke-unplugged:/ -P "$ppd" -o PageSize=A4 \
      -o pdftops-renderer-default=pdftocairo -o printer-error-policy="${queue#*:}" 2>"$folder/log/lpadmin.err"; then
      echo "print server: could not add the queue ${queue%%:*} on $server:" >&2
      cat "$folder/log/lpadmin.err" >&2
      stop "$folder"
      return 0
    fi
  done
  if ! CUPS_SERVER=$server lpadmin -d VarnokeRoll; then
    echo "print server: could not make VarnokeRoll the default on $server" >&2
    stop "$folder"
    return 0
  fi
  echo "CUPS_SERVER=$server"
  echo "VARNOKE_PRINT_OUT=$folder/out"
}

case "${1:-}" in
  start) start "$2" "$3" ;;
  stop) stop "$2" ;;
  *) echo "usage: $0 start FOLDER PORT | stop FOLDER" >&2; exit 2 ;;
esac

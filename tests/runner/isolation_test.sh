#!/usr/bin/env bash
# One of a pair of tests that set MachineGuid, the value every HWID starts from, each to its own, at the
# same time: neither may ever see the other's. Each marks in RENDEZVOUS that its value is set and waits a
# while for its partner's mark before it reads its own back; a test started after its partner finds the
# partner's value gone all the same, so the pair holds whichever way the run orders them.
# isolation_test.sh RUNNER RENDEZVOUS NAME GUID PARTNER PARTNER_GUID
set -euo pipefail
runner=$1
rendezvous=$2
name=$3
guid=$4
partner=$5
partner_guid=$6
key='HKLM\SOFTWARE\Microsoft\Cryptography'
wait_seconds=30

machine_guid() {
  "$runner" reg query "$key" /v MachineGuid /reg:64 | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p'
}

before=$(machine_guid)
echo "$name: MachineGuid before: $before"
if [ "$before" = "$partner_guid" ]; then
  echo "FAIL: $name sees $partner's MachineGuid before setting its own"
  exit 1
fi
"$runner" reg add "$key" /v MachineGuid /t REG_SZ /d "$guid" /f /reg:64 >/dev/null
mkdir -p "$rendezvous"
touch "$rendezvous/$name"
for _ in $(seq $((wait_seconds * 5))); do
  [ -e "$rendezvous/$partner" ] && break
  sleep 0.2
done
[ -e "$rendezvous/$partner" ] && echo "$name: $partner has set its own" || echo "$name: $partner has not come"
after=$(machine_guid)
echo "$name: MachineGuid after: $after"
if [ "$after" != "$guid" ]; then
  echo "FAIL: $name set $guid and reads $after"
  exit 1
fi

#!/usr/bin/env bash
# Re-creates the test signing authority in authority/: keys, certificates (DER), fuse profiles
# and signed hash tables in both header forms. The generated files are committed; run this only
# to change them. Needs the openssl command line and python3.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/authority"
rm -rf "$out"
mkdir -p "$out/fuses"
cd "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Device identity of the profiles: hardware identifier (fuse bits 0-27), OEM identity, serial.
HW_ID_FUSE=0009A0E1
OEM_ID=00000051
SERIAL=1234ABCD
HW_ID="${HW_ID_FUSE}${OEM_ID}"        # the expected hardware identity, high word first
HW_ID_SERIAL="${HW_ID_FUSE}${SERIAL}" # with serial binding the low word is the serial
SW_ID=0000000000000003                 # version 0, software type 3 (a signed digest table)

key() { openssl genrsa -out "$1.key" "${2:-2048}" 2>/dev/null; }
key3() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_keygen_pubexp:3 -out "$1.key" 2>/dev/null; }

ext() {  # name, then extension lines
    local name=$1
    shift
    printf '%s\n' "[v3]" "$@" > "$work/$name.ext"
}
ext root "basicConstraints=critical,CA:true" "keyUsage=critical,keyCertSign,cRLSign" \
    "subjectKeyIdentifier=hash"
ext ca "basicConstraints=critical,CA:true,pathlen:0" "keyUsage=critical,keyCertSign,cRLSign" \
    "subjectKeyIdentifier=hash" "authorityKeyIdentifier=keyid"
ext attest "basicConstraints=CA:false" "keyUsage=critical,digitalSignature" \
    "subjectKeyIdentifier=hash" "authorityKeyIdentifier=keyid"
ext attest_noku "basicConstraints=CA:false" "subjectKeyIdentifier=hash"
# Issued by the root but not a CA: it must not be able to sign an attestation certificate.
ext end_entity "basicConstraints=CA:false" "subjectKeyIdentifier=hash" \
    "authorityKeyIdentifier=keyid"
ext attest_critical_unknown "keyUsage=critical,digitalSignature" "1.2.3.4=critical,DER:05:00"
ext attest_critical_policies "keyUsage=critical,digitalSignature" \
    "certificatePolicies=critical,1.2.3.5"

self_signed() {  # name, subject
    openssl req -new -x509 -key "$1.key" -subj "$2" -days 3650 -sha256 \
        -set_serial "0x$(openssl rand -hex 8)" -extensions v3 -config <(cat "$work/root.ext"; printf '[req]\ndistinguished_name=dn\n[dn]\n') \
        -outform DER -out "$1.der"
}
issue() {  # name, subject, issuer, ext, digest
    openssl req -new -key "$1.key" -subj "$2" -out "$work/$1.csr"
    openssl x509 -req -in "$work/$1.csr" -CA "$3.der" -CAform DER -CAkey "$3.key" \
        -set_serial "0x$(openssl rand -hex 8)" -days 3650 "-${5:-sha256}" \
        -extfile "$work/$4.ext" -extensions v3 -outform DER -out "$1.der" 2>/dev/null
}
ou() {  # the attestation entries: -subj text
    local hwid=$1 debug=$2 crash=$3 alg=$4
    local s="/C=XX/O=Test Authority/OU=01 ${SW_ID} SW_ID/OU=02 ${hwid} HW_ID"
    [ -n "$debug" ] && s="$s/OU=03 ${debug} DEBUG"
    [ -n "$alg" ] && s="$s/OU=05 0000000000000002 ${alg}"
    [ -n "$crash" ] && s="$s/OU=06 ${crash} CRASH_DUMP"
    echo "$s/CN=Test Attestation"
}

key root
key ca
key attest
key root2
key root3
key3 attest_e3
# Attestation keys below the 2048 bits every key of a chain must have.
key attest_rsa1024 1024
key attest_rsa512 512
key end_entity

self_signed root "/C=XX/O=Test Authority/CN=Test Root CA"
self_signed root2 "/C=XX/O=Test Authority/CN=Test Root CA 2"
self_signed root3 "/C=XX/O=Test Authority/CN=Test Root CA 3"
issue ca "/C=XX/O=Test Authority/CN=Test Intermediate CA" root ca sha256
cp ca.key ca_sha1.key
issue ca_sha1 "/C=XX/O=Test Authority/CN=Test Intermediate CA" root ca sha1
issue end_entity "/C=XX/O=Test Authority/CN=Test End Entity" root end_entity sha256

# Attestation certificates (all with the attestation key unless named otherwise).
issue attest "$(ou $HW_ID 0000000000000000 '' SHA256)" ca attest
for v in attest_direct attest_sha1img attest_debug3 attest_debug3_other attest_debug5 attest_crash1 \
         attest_crash1_other attest_crash2 attest_serial attest_wrong_hwid attest_sw4 \
         attest_noku attest_critical_unknown attest_critical_policies attest_via_ca_sha1 \
         attest_root2 attest_via_end_entity; do
    cp attest.key $v.key
done
issue attest_direct "$(ou $HW_ID 0000000000000000 '' SHA256)" root attest  # 2-cert chain
issue attest_sha1img "$(ou $HW_ID 0000000000000000 '' '')" ca attest
issue attest_debug3 "$(ou $HW_ID ${SERIAL}00000003 '' SHA256)" ca attest
issue attest_debug3_other "$(ou $HW_ID 0000000100000003 '' SHA256)" ca attest
issue attest_debug5 "$(ou $HW_ID 0000000000000005 '' SHA256)" ca attest
issue attest_crash1 "$(ou $HW_ID 0000000000000000 ${SERIAL}00000001 SHA256)" ca attest
issue attest_crash1_other "$(ou $HW_ID 0000000000000000 0000000100000001 SHA256)" ca attest
issue attest_crash2 "$(ou $HW_ID 0000000000000000 0000000000000002 SHA256)" ca attest
issue attest_serial "$(ou 0000000000000000 0000000000000000 '' SHA256)" ca attest
issue attest_wrong_hwid "$(ou 0009A0E100000052 0000000000000000 '' SHA256)" ca attest
issue attest_noku "$(ou $HW_ID 0000000000000000 '' SHA256)" ca attest_noku
issue attest_critical_unknown "$(ou $HW_ID 0000000000000000 '' SHA256)" ca attest_critical_unknown
issue attest_critical_policies "$(ou $HW_ID 0000000000000000 '' SHA256)" ca \
    attest_critical_policies
issue attest_via_ca_sha1 "$(ou $HW_ID 0000000000000000 '' SHA256)" ca_sha1 attest
issue attest_root2 "$(ou $HW_ID 0000000000000000 '' SHA256)" root2 attest
issue attest_e3 "$(ou $HW_ID 0000000000000000 '' SHA256)" ca attest
issue attest_rsa1024 "$(ou $HW_ID 0000000000000000 '' SHA256)" ca attest
issue attest_rsa512 "$(ou $HW_ID 0000000000000000 '' SHA256)" ca attest
issue attest_via_end_entity "$(ou $HW_ID 0000000000000000 '' SHA256)" end_entity attest
# SW_ID 4 (type 4): refused for a table of type 3.
openssl req -new -key attest.key \
    -subj "/C=XX/O=Test Authority/OU=01 0000000000000004 SW_ID/OU=02 ${HW_ID} HW_ID/OU=05 0000000000000002 SHA256/CN=Test Attestation" \
    -out "$work/sw4.csr"
openssl x509 -req -in "$work/sw4.csr" -CA ca.der -CAform DER -CAkey ca.key -set_serial 0x77 \
    -days 3650 -sha256 -extfile "$work/attest.ext" -extensions v3 -outform DER \
    -out attest_sw4.der 2>/dev/null

for c in *.der; do
    openssl x509 -inform DER -in "$c" -noout >/dev/null
done
rm -f ca_sha1.key

python3 - "$HW_ID" "$HW_ID_SERIAL" "$HW_ID_FUSE" "$OEM_ID" "$SERIAL" <<'PY'
import hashlib, struct, subprocess, sys
hw_id, hw_id_serial, hw_fuse, oem, serial = sys.argv[1:]

def rd(p): return open(p, 'rb').read()

def sign_raw(key, data):
    # PKCS#1 type 1 padding around the bare digest: no DigestInfo.
    return subprocess.run(['openssl', 'pkeyutl', '-sign', '-inkey', key],
                          input=data, capture_output=True, check=True).stdout

def key_bytes(key):
    text = subprocess.run(['openssl', 'rsa', '-in', key, '-noout', '-text'],
                          capture_output=True, check=True, text=True).stdout
    return int(text.split('Private-Key: (')[1].split(' bit')[0]) // 8

def table(name, certs, key, form, sw_id='0000000000000003', hwid=hw_id, alg='sha256',
          pad=0, digests=3):
    code = b''.join(hashlib.sha256(b'packet-%d' % i).digest() for i in range(digests))
    chain = b''.join(rd(c + '.der') for c in certs) + b'\xff' * pad
    sig_len = key_bytes(key)
    if form == 40:
        hdr = struct.pack('<10I', 0, 3, 40, 0, len(code) + sig_len + len(chain), len(code),
                          len(code), sig_len, len(code) + sig_len, len(chain))
    else:
        words = [0, 0x73d71034, 3, 0, 0, 80, 0, len(code) + sig_len + len(chain), len(code),
                 len(code), sig_len, len(code) + sig_len, len(chain)] + [0] * 7
        hdr = struct.pack('<20I', *words)
    h = getattr(hashlib, alg)
    d = h(hdr + code).digest()
    inner = h(bytes(b ^ 0x36 for b in bytes.fromhex(sw_id)) + d).digest()
    outer = h(bytes(b ^ 0x5c for b in bytes.fromhex(hwid)) + inner).digest()
    sig = sign_raw(key, outer)
    assert len(sig) == sig_len
    open(name + '.bin', 'wb').write(hdr + code + sig + chain)

three = ['attest', 'ca', 'root']
table('table80', three, 'attest.key', 80)
table('table40', three, 'attest.key', 40)
table('table80_2cert', ['attest_direct', 'root'], 'attest.key', 80)
table('table80_padded', three, 'attest.key', 80, pad=13)
table('table80_sha1img', ['attest_sha1img', 'ca', 'root'], 'attest.key', 80, alg='sha1')
table('table80_debug3', ['attest_debug3', 'ca', 'root'], 'attest.key', 80)
table('table80_debug3_other', ['attest_debug3_other', 'ca', 'root'], 'attest.key', 80)
table('table80_debug5', ['attest_debug5', 'ca', 'root'], 'attest.key', 80)
table('table80_crash1', ['attest_crash1', 'ca', 'root'], 'attest.key', 80)
table('table80_crash1_other', ['attest_crash1_other', 'ca', 'root'], 'attest.key', 80)
table('table80_crash2', ['attest_crash2', 'ca', 'root'], 'attest.key', 80)
table('table80_serial', ['attest_serial', 'ca', 'root'], 'attest.key', 80, hwid=hw_id_serial)
table('table80_wrong_hwid', ['attest_wrong_hwid', 'ca', 'root'], 'attest.key', 80)
table('table80_sw4', ['attest_sw4', 'ca', 'root'], 'attest.key', 80, sw_id='0000000000000004')
table('table80_noku', ['attest_noku', 'ca', 'root'], 'attest.key', 80)
table('table80_critical_unknown', ['attest_critical_unknown', 'ca', 'root'], 'attest.key', 80)
table('table80_critical_policies', ['attest_critical_policies', 'ca', 'root'], 'attest.key', 80)
table('table80_ca_sha1', ['attest_via_ca_sha1', 'ca_sha1', 'root'], 'attest.key', 80)
table('table80_e3', ['attest_e3', 'ca', 'root'], 'attest_e3.key', 80)
table('table80_rsa1024', ['attest_rsa1024', 'ca', 'root'], 'attest_rsa1024.key', 80)
table('table80_rsa512', ['attest_rsa512', 'ca', 'root'], 'attest_rsa512.key', 80)
table('table80_via_end_entity', ['attest_via_end_entity', 'end_entity', 'root'], 'attest.key', 80)
# Several roots: the chain carries all three roots; the fuses select the second.
table('table80_roots', ['attest_root2', 'root', 'root2', 'root3'], 'attest.key', 80)
table('table80_wrong_root', ['attest_root2', 'root2'], 'attest.key', 80)

root_hash = hashlib.sha256(rd('root.der')).hexdigest()
roots_hash = hashlib.sha256(rd('root.der') + rd('root2.der') + rd('root3.der')).hexdigest()
ca_sha1_tbs_hash = None

def profile(name, lines):
    with open('fuses/' + name + '.txt', 'w') as f:
        f.write('# Test authority fuse profile: %s\n' % name)
        for l in lines:
            f.write(l + '\n')

ident = ['hw_id=0x' + hw_fuse, 'oem_id=0x' + oem, 'serial=0x' + serial]
profile('auth_on', ['auth_enabled=1', 'root_hash=' + root_hash] + ident)
profile('auth_off', ['auth_enabled=0'] + ident)
profile('auth_on_no_oem', ['auth_enabled=1', 'root_hash=' + root_hash,
                           'hw_id=0x' + hw_fuse, 'serial=0x' + serial])
profile('serial_bound', ['auth_enabled=1', 'root_hash=' + root_hash, 'serial_binding=1'] + ident)
profile('several_roots', ['auth_enabled=1', 'root_hash=' + roots_hash, 'root_count=3',
                          'root_select=1'] + ident)
profile('builtin_root', ['auth_enabled=1', 'root_hash_index=0',
                         'builtin_root_hash.0=' + root_hash] + ident)
open('root_hash.txt', 'w').write(root_hash + '\n')
open('roots_hash.txt', 'w').write(roots_hash + '\n')
PY
find . -name 'attest_*.key' ! -name attest_e3.key -delete
ls -1 "$out" | wc -l

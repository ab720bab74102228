#!/usr/bin/env bash
# Certificates for the LDAP tests of refused TLS set-ups, made in DIR (new or
# empty): ca.pem, the authority that the runs trust, and server certificates
# for HOST (127.0.0.1 unless told; a name other than an IPv4 address goes in
# as a DNS name) that all go with the key server-key.pem:
#   good.pem           signed by ca.pem, valid now
#   wrong-name.pem     signed by ca.pem, for the host other.example only (its
#                      common name as well, which libldap checks when no
#                      alternative name matches)
#   expired.pem        signed by ca.pem, valid in 2000
#   not-yet-valid.pem  signed by ca.pem, valid from 2099
#   self-signed.pem    signed by its own key
#   unknown-ca.pem     signed by an authority that nobody trusts
#   client-only.pem    signed by ca.pem, valid now, for client authentication
#                      alone
#
#   make-test-certificates.sh DIR [HOST]
#
# The keys are RSA: Wine 8 refuses an ECDSA signature whose r or s is shorter
# than 32 bytes (a leading zero byte, about one signature in a hundred and
# more), which made the Windows certificate test fail now and then.
set -euo pipefail

[ $# -eq 1 ] || [ $# -eq 2 ] || { echo "usage: make-test-certificates.sh DIR [HOST]" >&2; exit 1; }
host=${2:-127.0.0.1}
if [[ $host =~ ^[0-9.]+$ ]]; then name_kind=IP; else name_kind=DNS; fi
mkdir -p "$1"
cd "$1"
umask 077

# Each set's authorities have names of their own: a test that takes its CA
# from the Windows user's trusted roots (by its name) leaves another test's
# alone.
set_name=$(openssl rand -hex 6)
authority() {  # authority NAME: NAME.pem and NAME-key.pem, a CA
    openssl req -x509 -newkey rsa:2048 -nodes -days 7 -subj "/CN=KAVORINE $1 $set_name" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$1-key.pem" -out "$1.pem" 2>/dev/null
}

# sign NAME CA HOST SUBJECT_ALT_NAME START END [USE]: NAME.pem for the server
# key, its common name HOST, for USE (serverAuth unless told)
sign() {
    local name=$1 ca=$2 host=$3 alt_name=$4 start=$5 end=$6 use=${7:-serverAuth}
    printf '%s\n' "[ca]" "default_ca = signing" "[signing]" "database = $ca.index" "new_certs_dir = ." \
        "serial = $ca.serial" "default_md = sha256" "unique_subject = no" "policy = any" "[any]" \
        "commonName = supplied" >"$ca.cnf"
    [ -f "$ca.index" ] || { : >"$ca.index"; echo 01 >"$ca.serial"; }
    printf '%s\n' "subjectAltName=$alt_name" "basicConstraints=critical,CA:FALSE" \
        "keyUsage=critical,digitalSignature" "extendedKeyUsage=$use" >server.ext
    openssl ca -batch -notext -config "$ca.cnf" -cert "$ca.pem" -keyfile "$ca-key.pem" -in server.csr \
        -subj "/CN=$host" -startdate "$start" -enddate "$end" -extfile server.ext -out "$name.pem" 2>/dev/null
}

authority ca
authority other-ca
openssl req -new -newkey rsa:2048 -nodes -subj "/CN=$host" \
    -keyout server-key.pem -out server.csr 2>/dev/null

now=$(date -u +%Y%m%d%H%M%SZ)
week=$(date -u -d '+7 days' +%Y%m%d%H%M%SZ)
sign good ca "$host" "$name_kind:$host" "$now" "$week"
sign wrong-name ca other.example DNS:other.example "$now" "$week"
sign expired ca "$host" "$name_kind:$host" 20000101000000Z 20010101000000Z
sign not-yet-valid ca "$host" "$name_kind:$host" 20990101000000Z 21000101000000Z
sign unknown-ca other-ca "$host" "$name_kind:$host" "$now" "$week"
sign client-only ca "$host" "$name_kind:$host" "$now" "$week" clientAuth
openssl req -x509 -key server-key.pem -subj "/CN=$host" -addext subjectAltName="$name_kind:$host" -days 7 \
    -out self-signed.pem 2>/dev/null

# Only the certificates, the server key and the trusted CA stay.
find . -maxdepth 1 -type f ! -name '*.pem' -delete
rm ca-key.pem other-ca-key.pem other-ca.pem ./0*.pem

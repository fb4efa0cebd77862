#!/usr/bin/env bash
# contact-env.sh CMD [ARGS...]
#
# Runs CMD with certificates for the contact lookup's test servers in VELTO_TEST_CERTS: a CA
# of its own, which SSL_CERT_FILE names, with a server certificate for 127.0.0.1 and
# localhost (server.pem), and the same from a CA that nothing trusts (other.pem). Proxy
# settings are dropped, so the requests go straight to the local servers.
set -euo pipefail

certs=$(mktemp -d "${TMPDIR:-/tmp}/velto-certs.XXXXXX")
trap 'rm -rf -- "$certs"' EXIT

ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)

make_ca() {
    openssl req -x509 "${ec[@]}" -days 2 -subj "/CN=$2" -keyout "$certs/$1.key" -out "$certs/$1.pem" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}

make_server() {
    local name=$1 ca=$2
    openssl req -new "${ec[@]}" -subj /CN=localhost -keyout "$certs/$name.key" -out "$certs/$name.csr" 2>/dev/null
    openssl x509 -req -in "$certs/$name.csr" -CA "$certs/$ca.pem" -CAkey "$certs/$ca.key" \
        -set_serial "0x$(openssl rand -hex 8)" -days 2 -out "$certs/$name.pem" 2>/dev/null \
        -extfile <(printf '%s\n' 'subjectAltName=IP:127.0.0.1,DNS:localhost' 'extendedKeyUsage=serverAuth' \
            'basicConstraints=critical,CA:FALSE')
}

make_ca ca 'Velto Test CA'
make_ca other-ca 'Untrusted Test CA'
make_server server ca
make_server other other-ca

unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY
export SSL_CERT_FILE=$certs/ca.pem VELTO_TEST_CERTS=$certs
"$@"

#!/usr/bin/env python3
"""TLS in front of a plain server on 127.0.0.1, for the tests.

Each connection's bytes, once decrypted, go to the backend as they are, and
the backend's answer goes back encrypted, so that a scripted HTTP server sees
exactly what the client sent inside TLS. Prints the port it listens on.
"""
import argparse
import socket
import ssl
import threading

parser = argparse.ArgumentParser()
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--backend", type=int, required=True)
parser.add_argument("--tls1-only", action="store_true", help="speak TLS 1.0 and nothing later")
parser.add_argument("--tunnel-end", action="store_true",
                    help="grant a proxy's CONNECT, whatever it names, before TLS")
options = parser.parse_args()

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(options.cert, options.key)
if options.tls1_only:
    # OpenSSL 3 allows TLS 1.0 only at security level 0.
    context.set_ciphers("DEFAULT:@SECLEVEL=0")
    context.minimum_version = ssl.TLSVersion.TLSv1
    context.maximum_version = ssl.TLSVersion.TLSv1


def close_both(a, b):
    # A plain close would wait for the other pump's recv to return.
    for s in (a, b):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


def pump(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    close_both(source, target)


def grant_tunnel(connection):
    """Reads a CONNECT request up to its blank line and grants it.

    The client sends its TLS hello only once the tunnel is granted, so
    nothing after the blank line is read here."""
    request = b""
    while b"\r\n\r\n" not in request:
        data = connection.recv(4096)
        if not data:
            return False
        request += data
    connection.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    return True


def serve(connection):
    try:
        if options.tunnel_end and not grant_tunnel(connection):
            connection.close()
            return
        secure = context.wrap_socket(connection, server_side=True)
    except (OSError, ssl.SSLError):
        connection.close()
        return
    try:
        backend = socket.create_connection(("127.0.0.1", options.backend))
    except OSError:
        secure.close()
        return
    threading.Thread(target=pump, args=(backend, secure), daemon=True).start()
    pump(secure, backend)


listener = socket.create_server(("127.0.0.1", 0))
print(listener.getsockname()[1], flush=True)
while True:
    client, _ = listener.accept()
    threading.Thread(target=serve, args=(client,), daemon=True).start()

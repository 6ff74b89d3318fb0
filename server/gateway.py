#!/usr/bin/env python3
"""A small HTTP gateway in front of the campaign store, for tests and authors' own machines.

It speaks the part of the PostgREST protocol the game uses: POST /rest/v1/rpc/<function> with the
arguments as a JSON object, the anonymous token in `apikey` and `Authorization: Bearer`, results as
JSON and failures as {message, details, hint, code}. It runs each call as the role web_anon, so the
database's own grants decide what a caller may do, just as behind a real PostgREST server.

  gateway.py serve --dsn DSN --ready FILE [--port N]
  gateway.py add --dsn DSN FILE --user NAME [--name NAME] [--publish]
"""
import argparse
import base64
import contextlib
import gzip
import hashlib
import hmac
import http.server
import json
import os
import pathlib
import queue
import secrets
import signal
import sys
import threading
import time
import urllib.parse

import psycopg2

ANON_ROLE = "web_anon"
RPC_PREFIX = "/rest/v1/rpc/"
MAX_BODY = 64 * 1024
MAX_DISCARD = 1024 * 1024
MAX_CONNECTIONS = 64
POOL_SIZE = 8
STATEMENT_TIMEOUT = "10s"

# The only functions callable, with their parameters in order: (name, SQL type, required).
# Call SQL is put together from this table alone; callers' values only ever travel as bound
# parameters.
FUNCTIONS = {
    "get_latest_campaign": (
        ("p_campaign_name", "text", True),
        ("p_user_id", "text", True),
        ("p_version", "integer", False),
    ),
    "get_all_users_latest_campaigns": (("p_published_only", "boolean", True),),
}


def b64url(raw):
    return base64.urlsafe_b64encode(raw).rstrip(b"=").decode("ascii")


def make_token(secret):
    """An HS256 JSON Web Token for the anonymous role, 208 characters long like a hosted key."""
    header = b64url(json.dumps({"alg": "HS256", "typ": "JWT"}, separators=(",", ":")).encode())
    now = int(time.time())
    claims = {"iss": "varrowind-store", "role": ANON_ROLE, "iat": now, "exp": now + 10 * 365 * 86400}
    # 95 bytes of claims give 127 Base64url characters, which make the token 208 long.
    base = len(json.dumps({**claims, "ref": ""}, separators=(",", ":")))
    claims["ref"] = secrets.token_hex(48)[: max(0, 95 - base)]
    payload = b64url(json.dumps(claims, separators=(",", ":")).encode())
    signing_input = f"{header}.{payload}"
    signature = b64url(hmac.new(secret, signing_input.encode("ascii"), hashlib.sha256).digest())
    return f"{signing_input}.{signature}"


def error_body(message, details=None, hint=None, code=None):
    return {"message": message, "details": details, "hint": hint, "code": code}


def status_for_sqlstate(code):
    """The HTTP status PostgREST gives a database error."""
    if not code:
        return 500
    exact = {"23503": 409, "23505": 409, "25006": 405, "42883": 404, "42P01": 404,
             "42P17": 500, "42501": 401, "P0001": 400}
    if code in exact:
        return exact[code]
    if code.startswith("PT") and code[2:].isdigit():
        return int(code[2:])
    by_class = {"08": 503, "09": 500, "0L": 403, "0P": 403, "25": 500, "28": 403, "2D": 500,
                "38": 500, "39": 500, "3B": 500, "40": 500, "53": 503, "54": 413, "55": 500,
                "57": 500, "58": 500, "F0": 500, "HV": 500, "P0": 500, "XX": 500}
    return by_class.get(code[:2], 400)


class StoreUnavailable(Exception):
    pass


class Pool:
    """A few database connections shared by the request threads."""

    def __init__(self, dsn, size):
        self._dsn = dsn
        self._idle = queue.LifoQueue()
        self._slots = threading.BoundedSemaphore(size)

    def _connect(self):
        try:
            return psycopg2.connect(self._dsn, connect_timeout=5,
                                    application_name="varrowind-store-gateway")
        except psycopg2.OperationalError as e:
            raise StoreUnavailable(str(e).strip()) from e

    @contextlib.contextmanager
    def connection(self, fresh=False):
        if not self._slots.acquire(timeout=10):
            raise StoreUnavailable("every database connection is busy")
        conn = None
        try:
            if not fresh:
                with contextlib.suppress(queue.Empty):
                    conn = self._idle.get_nowait()
            if conn is None or conn.closed:
                conn = self._connect()
            yield conn
            if not conn.closed:
                self._idle.put(conn)
            conn = None
        finally:
            if conn is not None:
                with contextlib.suppress(Exception):
                    conn.close()
            self._slots.release()

    def close(self):
        while True:
            try:
                self._idle.get_nowait().close()
            except queue.Empty:
                return


def call_function(pool, name, args):
    """Runs one function as the anonymous role: (HTTP status, JSON body as bytes)."""
    params = FUNCTIONS[name]
    present = [(p, t) for p, t, _ in params if p in args]
    sql = "select public.{}({})::text".format(
        name, ", ".join(f"{p} => %s::{t}" for p, t in present))
    values = [v if v is None or isinstance(v, str) else json.dumps(v)
              for v in (args[p] for p, _ in present)]
    for attempt in (0, 1):
        try:
            with pool.connection(fresh=attempt > 0) as conn:
                try:
                    with conn.cursor() as cur:
                        cur.execute(f"set local role {ANON_ROLE}")
                        cur.execute(f"set local statement_timeout = '{STATEMENT_TIMEOUT}'")
                        cur.execute(sql, values)
                        (text,) = cur.fetchone()
                    conn.rollback()
                    return 200, (text if text is not None else "null").encode("utf-8")
                except psycopg2.Error as e:
                    # No SQLSTATE means the connection failed, not the call (a cancelled or
                    # timed-out statement is an OperationalError with a code).
                    if e.pgcode is None or conn.closed:
                        conn.close()
                        raise
                    conn.rollback()
                    diag = e.diag
                    body = error_body(diag.message_primary or str(e).strip(), diag.message_detail,
                                      diag.message_hint, e.pgcode)
                    return status_for_sqlstate(e.pgcode), json.dumps(body).encode("utf-8")
        except psycopg2.Error as e:
            # An idle connection may have outlived its server: try once on a new one.
            if attempt == 0:
                continue
            return 503, json.dumps(error_body("Database connection error", str(e).strip(),
                                              None, "PGRST000")).encode("utf-8")
        except StoreUnavailable as e:
            return 503, json.dumps(error_body("Database connection error", str(e), None,
                                              "PGRST000")).encode("utf-8")
    raise AssertionError("unreachable")


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "varrowind-store"
    sys_version = ""
    protocol_version = "HTTP/1.1"
    timeout = 15  # seconds a slow client may take between reads

    def send_json(self, status, body, extra_headers=()):
        data = body if isinstance(body, bytes) else json.dumps(body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        for k, v in extra_headers:
            self.send_header(k, v)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def refuse(self, status, message, details=None, hint=None, code=None, headers=()):
        # The body, if any, was not read: the connection cannot carry another request.
        self.close_connection = True
        self.send_json(status, error_body(message, details, hint, code), headers)

    def too_large(self, length):
        self.refuse(413, "Request body too large",
                    f"{length} bytes; at most {MAX_BODY} are accepted", None, "PGRST102")

    def discard(self, length):
        # Reading a modest excess lets the client see the answer instead of a reset connection;
        # a body larger still is not waited for.
        if length > MAX_DISCARD:
            return
        left = length
        self.connection.settimeout(5)
        with contextlib.suppress(OSError):
            while left > 0:
                chunk = self.rfile.read(min(left, 65536))
                if not chunk:
                    break
                left -= len(chunk)

    def handle_expect_100(self):
        # Refuse a large body before the client sends it.
        with contextlib.suppress(ValueError):
            length = int(self.headers.get("Content-Length", "0"))
            if length > MAX_BODY:
                self.too_large(length)
                return False
        return super().handle_expect_100()

    def authorised(self):
        token = self.server.token
        apikey = self.headers.get("apikey", "")
        scheme, _, bearer = self.headers.get("Authorization", "").partition(" ")
        ok = True
        for given in (apikey, bearer.strip()):
            ok &= given.isascii() and hmac.compare_digest(given, token)
        return ok and scheme.lower() == "bearer"

    def function_name(self):
        path = urllib.parse.urlsplit(self.path).path
        if not path.startswith(RPC_PREFIX):
            return None
        return urllib.parse.unquote(path[len(RPC_PREFIX):])

    def do_POST(self):
        name = self.function_name()
        if name is None:
            return self.refuse(404, "Not found", f"no resource at {self.path[:200]}", None,
                               "PGRST125")
        if not self.authorised():
            return self.refuse(401, "Invalid API key",
                               "apikey and Authorization must both carry the store's token",
                               "send the anonymous token as apikey and as Bearer", "PGRST301",
                               [("WWW-Authenticate", "Bearer")])
        if "Transfer-Encoding" in self.headers:
            return self.refuse(411, "Length required", "chunked bodies are not accepted", None,
                               "PGRST102")
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if length < 0:
            return self.refuse(400, "Invalid Content-Length", None, None, "PGRST102")
        if length > MAX_BODY:
            self.discard(length)
            return self.too_large(length)
        raw = self.rfile.read(length) if length else b""
        if len(raw) != length:
            self.close_connection = True
            return
        try:
            args = json.loads(raw.decode("utf-8")) if raw.strip() else {}
        except (UnicodeDecodeError, ValueError, RecursionError) as e:
            return self.send_json(400, error_body("Empty or invalid json", str(e), None,
                                                  "PGRST102"))
        if not isinstance(args, dict):
            return self.send_json(400, error_body("Empty or invalid json",
                                                  "the arguments must be a JSON object", None,
                                                  "PGRST102"))
        params = FUNCTIONS.get(name)
        known = {p for p, _, _ in params} if params else set()
        missing = [p for p, _, required in params or () if required and p not in args]
        if params is None or missing or not set(args) <= known:
            shown = ", ".join(sorted(args))[:500]
            return self.send_json(404, error_body(
                f"Could not find the function public.{name[:200]}({shown}) in the schema cache",
                f"Searched for the function public.{name[:200]} with parameters {shown or 'none'}",
                "the store offers get_latest_campaign(p_campaign_name, p_user_id[, p_version]) "
                "and get_all_users_latest_campaigns(p_published_only)", "PGRST202"))
        try:
            status, body = call_function(self.server.pool, name, args)
        except Exception as e:  # a fault of ours: answer it rather than drop the connection
            self.log_error("call of %s failed: %r", name, e)
            status, body = 500, error_body("Internal gateway error", type(e).__name__, None, None)
        self.send_json(status, body)

    def not_allowed(self):
        if self.function_name() is None:
            return self.refuse(404, "Not found", f"no resource at {self.path[:200]}", None,
                               "PGRST125")
        self.refuse(405, "Method not allowed", "functions are called with POST", None,
                    "PGRST117", [("Allow", "POST")])

    do_GET = do_PUT = do_PATCH = do_DELETE = do_HEAD = do_OPTIONS = not_allowed

    def log_message(self, fmt, *args):
        # The request line and status only: headers, and so the token, never reach the log.
        sys.stderr.write("%s %s\n" % (time.strftime("%Y-%m-%dT%H:%M:%S"), fmt % args))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, pool, token):
        super().__init__(address, Handler)
        self.pool = pool
        self.token = token
        self._slots = threading.BoundedSemaphore(MAX_CONNECTIONS)

    def process_request(self, request, client_address):
        if not self._slots.acquire(blocking=False):
            self.shutdown_request(request)
            return
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self._slots.release()


def write_atomically(path, text):
    tmp = path.with_name(path.name + ".tmp")
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def serve(options):
    pool = Pool(options.dsn, POOL_SIZE)
    # Fail at start, not on the first request, when the database or the role is not there.
    status, body = call_function(pool, "get_all_users_latest_campaigns",
                                 {"p_published_only": True})
    if status != 200:
        sys.exit(f"gateway: the store does not answer: {body.decode('utf-8', 'replace')}")
    token = make_token(secrets.token_bytes(32))
    server = Server(("127.0.0.1", options.port), pool, token)
    port = server.server_address[1]
    stop = lambda *_: threading.Thread(target=server.shutdown, daemon=True).start()
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    write_atomically(pathlib.Path(options.ready),
                     json.dumps({"port": port, "pid": os.getpid(), "token": token}) + "\n")
    sys.stderr.write(f"gateway: listening on http://127.0.0.1:{port}\n")
    sys.stderr.flush()
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
        pool.close()


MAX_CAMPAIGN_FILE = 256 * 1024 * 1024


def campaign_text(path):
    """The file's text, once it reads as a campaign document; exits 2 with the reason if not."""
    def fail(why):
        print(f"campaign-store: {path}: {why}", file=sys.stderr)
        sys.exit(2)

    try:
        with open(path, "rb") as f:
            raw = f.read(MAX_CAMPAIGN_FILE + 1)
    except OSError as e:
        fail(f"cannot read it ({e.strerror})")
    if len(raw) > MAX_CAMPAIGN_FILE:
        fail(f"larger than {MAX_CAMPAIGN_FILE // (1024 * 1024)} MiB")
    try:
        doc = json.loads(raw.decode("utf-8"))
    except UnicodeDecodeError as e:
        fail(f"not UTF-8 text ({e.reason} at byte {e.start})")
    except ValueError as e:
        fail(f"campaign is not valid JSON ({e})")
    if not isinstance(doc, dict) or not isinstance(doc.get("rooms"), dict):
        fail("not a campaign: it needs a \"rooms\" object")
    return raw, doc


def check_name(what, value, longest):
    if not value or len(value) > longest or any(ord(c) < 32 or ord(c) == 127 for c in value):
        print(f"campaign-store: the {what} must be 1 to {longest} characters, none of them "
              "control characters", file=sys.stderr)
        sys.exit(2)


def add(options):
    check_name("user name", options.user, 64)
    if options.raw:
        # For testing clients against broken records: the file is the stored text, unchecked.
        if options.name is None:
            print("campaign-store: --raw needs --name", file=sys.stderr)
            sys.exit(2)
        try:
            raw, doc = pathlib.Path(options.file).read_bytes(), {}
        except OSError as e:
            print(f"campaign-store: {options.file}: cannot read it ({e.strerror})", file=sys.stderr)
            sys.exit(2)
    else:
        raw, doc = campaign_text(options.file)
    name = options.name
    if name is None:
        locator = doc.get("locator")
        name = locator.get("campaignName") if isinstance(locator, dict) else None
        if not isinstance(name, str) or not name:
            name = pathlib.Path(options.file).name.split(".")[0]
    check_name("campaign name", name, 200)
    if name.startswith("data:"):
        print("campaign-store: a campaign name may not begin with \"data:\"", file=sys.stderr)
        sys.exit(2)
    if options.raw:
        data = raw.decode("utf-8", "replace")
        if "\0" in data:
            print("campaign-store: the data text may not hold NUL characters", file=sys.stderr)
            sys.exit(2)
    else:
        data = base64.urlsafe_b64encode(gzip.compress(raw, compresslevel=9, mtime=0)).decode()
    try:
        with contextlib.closing(psycopg2.connect(options.dsn, connect_timeout=5)) as conn:
            with conn, conn.cursor() as cur:
                cur.execute("select user_id, version from "
                            "campaign_store.add_campaign_version(%s, %s, %s, %s)",
                            (options.user, name, data, options.publish))
                user_id, version = cur.fetchone()
    except psycopg2.OperationalError as e:
        print(f"campaign-store: the store is not running ({str(e).strip()})", file=sys.stderr)
        sys.exit(1)
    except psycopg2.Error as e:
        print(f"campaign-store: the store refused the campaign: {e.diag.message_primary}",
              file=sys.stderr)
        sys.exit(2)
    print(json.dumps({"user_id": user_id, "username": options.user, "name": name,
                      "version": version, "published": options.publish}))


def main():
    parser = argparse.ArgumentParser(prog="gateway.py")
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("serve")
    s.add_argument("--dsn", required=True)
    s.add_argument("--ready", required=True, help="file that receives port, pid and token")
    s.add_argument("--port", type=int, default=0)
    a = sub.add_parser("add", usage="campaign-store add FILE --user NAME [--name CAMPAIGN] "
                       "[--publish] [--raw]\n       gateway.py add --dsn DSN FILE --user NAME ...")
    a.add_argument("--dsn", required=True)
    a.add_argument("file")
    a.add_argument("--user", required=True)
    a.add_argument("--name")
    a.add_argument("--publish", action="store_true")
    a.add_argument("--raw", action="store_true", help="store FILE's text itself as the data")
    options = parser.parse_args()
    serve(options) if options.command == "serve" else add(options)


if __name__ == "__main__":
    main()

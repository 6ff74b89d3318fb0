#!/usr/bin/env python3
"""The community store through its gateway over loopback, as the game's client sees it.

Uses the store the test run started (VRW_TEST_STORE_URL, VRW_TEST_STORE_TOKEN, VRW_TEST_STORE_DIR)
or else starts one of its own. Every test adds campaigns under fresh user names, so runs that
share a store do not meet.
"""
import base64
import concurrent.futures
import datetime
import gzip
import http.client
import json
import os
import pathlib
import shutil
import socket
import subprocess
import tempfile
import unittest
import urllib.parse
import uuid

ROOT = pathlib.Path(__file__).resolve().parents[2]
STORE = ROOT / "scripts" / "campaign-store"
PLAIN = ROOT / "tests" / "world" / "fixtures" / "small.campaign.json"
COLUMNAR = ROOT / "tests" / "world" / "fixtures" / "small.col1.json"
RECORD_KEYS = {"message", "details", "hint", "code"}

store = {}


def setUpModule():
    if os.environ.get("VRW_TEST_STORE_URL"):
        store.update(url=os.environ["VRW_TEST_STORE_URL"], token=os.environ["VRW_TEST_STORE_TOKEN"],
                     dir=os.environ["VRW_TEST_STORE_DIR"])
        return
    own = tempfile.mkdtemp(prefix="vrw-store-test.")
    store.update(dir=os.path.join(own, "store"), own=own)
    out = subprocess.run([STORE, "start"], env=store_env(), check=True, capture_output=True,
                         text=True).stdout
    lines = dict(line.split("=", 1) for line in out.splitlines())
    store.update(url=lines["VRW_COMMUNITY_URL"], token=lines["VRW_COMMUNITY_TOKEN"])


def tearDownModule():
    if "own" in store:
        subprocess.run([STORE, "stop"], env=store_env(), capture_output=True)
        shutil.rmtree(store["own"], ignore_errors=True)


def store_env():
    return {**os.environ, "VRW_STORE_DIR": store["dir"]}


def fresh_user(prefix):
    return f"{prefix}-{uuid.uuid4().hex[:10]}"


def add(path, user, *flags):
    out = subprocess.run([STORE, "add", str(path), "--user", user, *flags], env=store_env(),
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def add_failing(path, user, *flags):
    return subprocess.run([STORE, "add", str(path), "--user", user, *flags], env=store_env(),
                          capture_output=True, text=True)


def request(path, body=b"", headers=None, token=None):
    """(status, response headers, body parsed as JSON) of one POST to the gateway."""
    url = urllib.parse.urlsplit(store["url"])
    token = store["token"] if token is None else token
    sent = {"apikey": token, "Authorization": "Bearer " + token,
            "Content-Type": "application/json"}
    sent.update(headers or {})
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
    try:
        conn.request("POST", path, body=body, headers={k: v for k, v in sent.items() if v is not None})
        answer = conn.getresponse()
        raw = answer.read()
        return answer.status, answer.headers, json.loads(raw) if raw else None
    finally:
        conn.close()


def rpc(function, args, **options):
    status, _, body = request("/rest/v1/rpc/" + function, json.dumps(args).encode(), **options)
    return status, body


def decoded(record):
    return gzip.decompress(base64.urlsafe_b64decode(record["data"]))


def own_entries(directory, users):
    return [entry for entry in directory if entry["user"]["username"] in users]


class Campaigns(unittest.TestCase):
    def test_latest_and_a_given_version(self):
        user = fresh_user("versions")
        first = add(PLAIN, user, "--name", "journey", "--publish")
        second = add(COLUMNAR, user, "--name", "journey")
        self.assertEqual((first["version"], second["version"]), (1, 2))
        uid = first["user_id"]
        for args, version, published, source in [
            ({}, 2, False, COLUMNAR),
            ({"p_version": None}, 2, False, COLUMNAR),
            ({"p_version": 1}, 1, True, PLAIN),
            ({"p_version": 2}, 2, False, COLUMNAR),
        ]:
            with self.subTest(args=args):
                status, record = rpc("get_latest_campaign",
                                     {"p_campaign_name": "journey", "p_user_id": uid, **args})
                self.assertEqual(status, 200, record)
                self.assertEqual(set(record), {"data", "created_by", "name", "version", "published"})
                self.assertEqual((record["created_by"], record["name"], record["version"],
                                  record["published"]), (uid, "journey", version, published))
                self.assertEqual(decoded(record), source.read_bytes())

    def test_a_campaign_is_named_after_its_locator_or_its_file(self):
        user = fresh_user("names")
        self.assertEqual(add(COLUMNAR, user)["name"], "small")  # the locator's campaignName
        with tempfile.TemporaryDirectory() as tmp:
            bare = pathlib.Path(tmp) / "meadow.json"
            bare.write_text('{"rooms": {}}')
            self.assertEqual(add(bare, user)["name"], "meadow")

    def test_names_that_look_like_sql_are_only_names(self):
        user = fresh_user("x'); drop table campaign_store.users; --")
        names = ["'; select pg_sleep(30); --", 'a" or "1"="1', "$$; delete $$", "Ünïcode ✓ 🚀"]
        uid = None
        for name in names:
            uid = add(PLAIN, user, "--name", name, "--publish")["user_id"]
        for name in names:
            with self.subTest(name=name):
                status, record = rpc("get_latest_campaign",
                                     {"p_campaign_name": name, "p_user_id": uid})
                self.assertEqual((status, record["name"]), (200, name))
        status, record = rpc("get_latest_campaign",
                             {"p_campaign_name": "x' or '1'='1", "p_user_id": "' or ''='"})
        self.assertEqual((status, record["message"]), (400, "campaign not found"))
        status, directory = rpc("get_all_users_latest_campaigns", {"p_published_only": True})
        (entry,) = own_entries(directory, {user})
        self.assertEqual(sorted(c["name"] for c in entry["campaigns"]), sorted(names))

    def test_raw_data_is_stored_as_it_is(self):
        # Clients test their handling of broken records with these.
        user = fresh_user("raw")
        with tempfile.TemporaryDirectory() as tmp:
            path = pathlib.Path(tmp) / "broken.txt"
            path.write_text("not base64 at all!")
            uid = add(path, user, "--name", "broken", "--raw")["user_id"]
            self.assertEqual(add_failing(path, user, "--raw").returncode, 2)
        status, record = rpc("get_latest_campaign", {"p_campaign_name": "broken", "p_user_id": uid})
        self.assertEqual((status, record["data"]), (200, "not base64 at all!"))

    def test_a_bad_file_is_refused_and_loses_nothing(self):
        user = fresh_user("bad-files")
        uid = add(PLAIN, user, "--name", "keep", "--publish")["user_id"]
        with tempfile.TemporaryDirectory() as tmp:
            cases = {"truncated.json": '{"rooms": {', "list.json": "[1, 2]",
                     "roomless.json": '{"locator": {}}', "latin1.json": b'{"rooms": {"\xe9": {}}}'}
            for file, text in cases.items():
                path = pathlib.Path(tmp) / file
                path.write_bytes(text if isinstance(text, bytes) else text.encode())
            for file, expected in [
                ("truncated.json", "campaign is not valid JSON"),
                ("list.json", 'not a campaign: it needs a "rooms" object'),
                ("roomless.json", 'not a campaign: it needs a "rooms" object'),
                ("latin1.json", "not UTF-8 text"),
                ("missing.json", "cannot read it"),
            ]:
                with self.subTest(file=file):
                    result = add_failing(pathlib.Path(tmp) / file, user, "--name", "keep")
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(expected, result.stderr)
        for flags, expected in [(["--name", "data:abc"], 'may not begin with "data:"'),
                                (["--name", "tab\there"], "control characters")]:
            with self.subTest(flags=flags):
                result = add_failing(PLAIN, user, *flags)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(expected, result.stderr)
        status, record = rpc("get_latest_campaign", {"p_campaign_name": "keep", "p_user_id": uid})
        self.assertEqual((status, record["version"]), (200, 1))
        self.assertEqual(decoded(record), PLAIN.read_bytes())


class Directory(unittest.TestCase):
    def test_published_only_and_all(self):
        # Usernames sort a < b < c, the order the directory gives users in.
        tag = uuid.uuid4().hex[:10]
        a, b, c = (f"dir-{letter}-{tag}" for letter in "abc")
        alpha1 = add(PLAIN, a, "--name", "alpha", "--publish")
        add(PLAIN, a, "--name", "alpha")  # a newer draft over the published version
        add(PLAIN, a, "--name", "beta")
        add(PLAIN, b, "--name", "gamma", "--publish")
        add(PLAIN, c, "--name", "draft")

        status, published = rpc("get_all_users_latest_campaigns", {"p_published_only": True})
        self.assertEqual(status, 200, published)
        status, everything = rpc("get_all_users_latest_campaigns", {"p_published_only": False})
        self.assertEqual(status, 200, everything)
        for directory in (published, everything):
            for entry in directory:
                self.assertEqual(set(entry), {"user", "campaigns"})
                self.assertEqual(set(entry["user"]), {"id", "username"})
                for campaign in entry["campaigns"]:
                    self.assertEqual(set(campaign), {"name", "created_at"})

        def shape(directory):
            return [(e["user"]["username"], [c["name"] for c in e["campaigns"]])
                    for e in own_entries(directory, {a, b, c})]

        self.assertEqual(shape(published), [(a, ["alpha"]), (b, ["gamma"])])
        self.assertEqual(shape(everything), [(a, ["beta", "alpha"]), (b, ["gamma"]), (c, ["draft"])])
        self.assertEqual(own_entries(published, {a})[0]["user"]["id"], alpha1["user_id"])

        def created(directory, name):
            (entry,) = own_entries(directory, {a})
            (text,) = [x["created_at"] for x in entry["campaigns"] if x["name"] == name]
            return datetime.datetime.fromisoformat(text)

        # Published-only dates the published version, not the newer draft.
        self.assertLess(created(published, "alpha"), created(everything, "alpha"))
        self.assertEqual(created(everything, "alpha").utcoffset(), datetime.timedelta(0))


class Protocol(unittest.TestCase):
    def test_error_records(self):
        user = fresh_user("errors")
        uid = add(PLAIN, user, "--name", "real")["user_id"]
        for args, status, message, code in [
            ({"p_campaign_name": "nothing", "p_user_id": uid}, 400, "campaign not found", "P0001"),
            ({"p_campaign_name": "real", "p_user_id": uid, "p_version": 7}, 400,
             "campaign not found", "P0001"),
            ({"p_campaign_name": "real", "p_user_id": "nobody-at-all"}, 400, "campaign not found",
             "P0001"),
            ({"p_campaign_name": "real", "p_user_id": uid, "p_version": "seven"}, 400,
             'invalid input syntax for type integer: "seven"', "22P02"),
            ({"p_campaign_name": "real"}, 404,
             "Could not find the function public.get_latest_campaign(p_campaign_name) in the "
             "schema cache", "PGRST202"),
            ({"p_campaign_name": "real", "p_user_id": uid, "p_colour": "red"}, 404, None,
             "PGRST202"),
        ]:
            with self.subTest(args=args):
                got_status, record = rpc("get_latest_campaign", args)
                self.assertEqual(got_status, status)
                self.assertEqual(set(record), RECORD_KEYS)
                self.assertEqual(record["code"], code)
                if message:
                    self.assertEqual(record["message"], message)
        _, record = rpc("get_latest_campaign", {"p_campaign_name": "nothing", "p_user_id": uid})
        self.assertIn("nothing", record["details"])
        self.assertTrue(record["hint"])

    def test_unknown_functions_and_paths_are_not_found(self):
        for path in ["/rest/v1/rpc/drop_everything", "/rest/v1/rpc/pg_sleep",
                     "/rest/v1/rpc/add_campaign_version", "/rest/v1/rpc/get_latest_campaign/",
                     "/rest/v1/campaign_versions", "/"]:
            with self.subTest(path=path):
                status, _, record = request(path, b"{}")
                self.assertEqual(status, 404)
                self.assertEqual(set(record), RECORD_KEYS)

    def test_bodies_that_are_not_an_argument_object(self):
        for body in [b"{not json", b"[1, 2]", b'"text"', b"\xff\xfe", b"[" * 60000]:
            with self.subTest(body=body):
                status, _, record = request("/rest/v1/rpc/get_all_users_latest_campaigns", body)
                self.assertEqual((status, record["code"]), (400, "PGRST102"))

    def test_a_wrong_token_is_refused(self):
        good = store["token"]
        tampered = good[:-1] + ("A" if good[-1] != "A" else "B")
        for name, headers in [
            ("no token", {"apikey": None, "Authorization": None}),
            ("wrong apikey", {"apikey": tampered}),
            ("wrong bearer", {"Authorization": "Bearer " + tampered}),
            ("no bearer", {"Authorization": None}),
            ("basic scheme", {"Authorization": "Basic " + good}),
            ("not ascii", {"apikey": good[:-1] + "é"}),
        ]:
            with self.subTest(name):
                status, answer_headers, record = request(
                    "/rest/v1/rpc/get_all_users_latest_campaigns",
                    b'{"p_published_only": true}', headers)
                self.assertEqual(status, 401)
                self.assertEqual(set(record), RECORD_KEYS)
                self.assertEqual(record["code"], "PGRST301")
                self.assertEqual(answer_headers["WWW-Authenticate"], "Bearer")
                self.assertNotIn(good, json.dumps(record))

    def test_the_token_is_an_hs256_jwt_for_the_anonymous_role(self):
        token = store["token"]
        self.assertEqual(len(token), 208)
        header, claims = (json.loads(base64.urlsafe_b64decode(part + "=" * (-len(part) % 4)))
                          for part in token.split(".")[:2])
        self.assertEqual(header["alg"], "HS256")
        self.assertEqual(claims["role"], "web_anon")

    def test_a_huge_body_is_refused(self):
        huge = b'{"p_published_only": true, "x": "' + b"a" * 200_000 + b'"}'
        status, _, record = request("/rest/v1/rpc/get_all_users_latest_campaigns", huge)
        self.assertEqual((status, record["code"]), (413, "PGRST102"))
        status, _, record = request("/rest/v1/rpc/get_all_users_latest_campaigns",
                                    b"{}", {"Content-Length": "999999999"})
        self.assertEqual(status, 413)
        # Still serving afterwards.
        status, _ = rpc("get_all_users_latest_campaigns", {"p_published_only": True})
        self.assertEqual(status, 200)

    def test_calls_in_parallel(self):
        user = fresh_user("parallel")
        uid = add(PLAIN, user, "--name", "busy")["user_id"]
        args = {"p_campaign_name": "busy", "p_user_id": uid}
        with concurrent.futures.ThreadPoolExecutor(24) as pool:
            results = list(pool.map(lambda _: rpc("get_latest_campaign", args), range(96)))
        self.assertEqual({(s, r["version"]) for s, r in results}, {(200, 1)})

    def test_listens_on_loopback_only(self):
        self.assertEqual(urllib.parse.urlsplit(store["url"]).hostname, "127.0.0.1")
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            probe.connect(("10.255.255.255", 1))  # no packet is sent; this picks an interface
            address = probe.getsockname()[0]
        except OSError:
            address = "127.0.0.1"
        finally:
            probe.close()
        if address.startswith("127."):
            self.skipTest("this machine has no address besides loopback")
        port = urllib.parse.urlsplit(store["url"]).port
        with self.assertRaises(OSError):
            socket.create_connection((address, port), timeout=5).close()


if __name__ == "__main__":
    unittest.main(verbosity=2)

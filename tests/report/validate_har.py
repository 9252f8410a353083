"""Checks a HAR file against the HAR 1.2 schema; exit status 0 when it holds.

Beyond the schema, each entry's time must be the sum of its timings (ssl
apart, being inside connect), -1 meaning "does not apply", as the format says.
"""
import json
import sys

import jsonschema


def main(schema_path, har_path):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    with open(har_path, encoding="utf-8") as f:
        har = json.load(f)
    try:
        jsonschema.validate(har, schema, format_checker=jsonschema.FormatChecker())
    except jsonschema.ValidationError as error:
        print(f"{har_path}: {error.message} at {list(error.absolute_path)}")
        return 1
    for index, entry in enumerate(har["log"]["entries"]):
        timings = entry["timings"]
        total = sum(v for k, v in timings.items() if k in ("blocked", "dns", "connect", "send", "wait", "receive") and v >= 0)
        if abs(total - entry["time"]) > 0.01:
            print(f"{har_path}: entry {index}: time {entry['time']} is not the sum of its timings {total}")
            return 1
    pages = {page["id"] for page in har["log"].get("pages", [])}
    for index, entry in enumerate(har["log"]["entries"]):
        if "pageref" in entry and entry["pageref"] not in pages:
            print(f"{har_path}: entry {index}: pageref {entry['pageref']} names no page")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))

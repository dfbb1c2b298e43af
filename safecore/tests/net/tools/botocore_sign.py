# Signs requests with botocore at the frozen time 2015-08-30T12:36:00Z and
# prints each one's Authorization value on a line of its own: the outside
# yardstick of our SigV4 signer. Input: a JSON file holding a list of requests.
import datetime
import json
import sys

import botocore.auth as A
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


class Frozen(datetime.datetime):
    @classmethod
    def utcnow(cls):
        return cls(2015, 8, 30, 12, 36, 0)


A.datetime.datetime = Frozen
with open(sys.argv[1], encoding="utf-8") as f:
    specs = json.load(f)
for spec in specs:
    req = AWSRequest(method=spec["method"], url=spec["url"], headers=spec["headers"], data=spec["body"].encode())
    cls = A.S3SigV4Auth if spec.get("s3") else A.SigV4Auth
    cls(Credentials(spec["ak"], spec["sk"]), spec["service"], spec["region"]).add_auth(req)
    print(req.headers["Authorization"])

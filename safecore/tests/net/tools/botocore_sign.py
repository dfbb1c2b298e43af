# Signs one request with botocore at the frozen time 2015-08-30T12:36:00Z and
# prints its Authorization value: the outside yardstick of our SigV4 signer.
import sys, json, datetime
import botocore.auth as A
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
with open(sys.argv[1], encoding="utf-8") as f:
    spec = json.load(f)
class Frozen(datetime.datetime):
    @classmethod
    def utcnow(cls):
        return cls(2015, 8, 30, 12, 36, 0)
A.datetime.datetime = Frozen
req = AWSRequest(method=spec["method"], url=spec["url"], headers=spec["headers"], data=spec["body"].encode())
cls = A.S3SigV4Auth if spec.get("s3") else A.SigV4Auth
cls(Credentials(spec["ak"], spec["sk"]), spec["service"], spec["region"]).add_auth(req)
print(req.headers["Authorization"])

#!/usr/bin/env python3
"""Writes the seeds of the profile_roundtrip fuzz target into corpus/profile_roundtrip/.

Each seed is two bytes that choose the write (operation in bits 0-1 of the first, value in
bits 2-4; the second picks the name), then the settings file: the files of the profile
tests in GBK, UTF-8 (with and without a mark, with a stray byte) and UTF-16LE (with and
without a mark, of odd length)."""
import os

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "profile_roundtrip")
os.makedirs(out, exist_ok=True)


def gbk(text):
    return text.encode("gbk")


servers = "[Servers]\r\n国图=z39.50\r\n目录=qzap\r\n[国图]\r\nIP=192.0.2.1\r\n[目录]\r\nIP=192.0.2.2\r\n"
utf16 = "[S]\r\nk=v\r\n[数据]\r\n旧=值\r\n"
files = {
    "gbk_servers": gbk(servers),
    "gbk_stray_byte": gbk("[数据]\nbad=") + b"\xff\n" + gbk("旧=值\n"),
    "gbk_mostly_utf8_pairs": b"[S]\nk=\xc4\xbf\xc2\xbc\xe4\xb8\xb0\xa1\nj=\xb9\xfa\xcd\xbc\n",
    "utf8_servers": servers.encode(),
    "utf8_mark": b"\xef\xbb\xbf" + "[数据]\n旧=值\n".encode(),
    "utf8_stray_byte_in_comment": b"; edited by Ren\xe9\n" + "[Servers]\n国家图书馆=z39.50\n[国家图书馆]\nIP=192.0.2.1\n".encode(),
    "utf8_stray_bytes_outweigh": b"; \xe9\xe9 comment\n" + "[S]\n名=值\n[国家图书馆]\nIP=国家图书馆\n".encode(),
    "utf8_last_line_cr": b"[S]\nk=v\r",
    "utf16le_mark": b"\xff\xfe" + utf16.encode("utf-16-le"),
    "utf16le_no_mark": utf16.encode("utf-16-le"),
    "utf16le_odd_length": b"\xff\xfe" + "[S]\r\nk=v".encode("utf-16-le") + b"\n",
    "duplicates_and_quotes": b"[A]\nk='q'\nK=2\n[a]\nk=3\n; c=d\n[B]\n=x\nnoequals\n",
}
# Every file with each of the four writes, the value and the name chosen differently.
for name, body in files.items():
    for op in range(4):
        head = bytes([op | ((op * 3 + len(name)) % 8) << 2, (len(body) + op * 5) % 256])
        with open(os.path.join(out, f"{name}_{op}.ini"), "wb") as f:
            f.write(head + body)

"""Reads a vCard with Debian's python3-vobject and prints its fields, one a line."""
import sys

import vobject

with open(sys.argv[1], encoding="utf-8", newline="") as file:
    card = vobject.readOne(file.read())
address = card.adr.value
print("VERSION=" + card.version.value)
print("FN=" + card.fn.value)
print("N=" + card.n.value.family)
print("ADR=" + "|".join([address.street, address.city, address.region, address.code, address.country]))
print("TEL=" + card.tel.value + "|" + ",".join(card.tel.params.get("VALUE", [])))

"""An entry's card, as the page server gives it, read back by a real vCard
reader (Debian's python3-vobject): the same name, address and number."""
import subprocess
import sys
import unittest
import urllib.request

import vobject

SERVER = sys.argv.pop(1)


class VcardReaderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        cls.base = "http://127.0.0.1:" + cls.server.stdout.readline().split()[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.stdin.close()
        cls.server.wait(timeout=30)

    def fetch(self, target):
        with urllib.request.urlopen(self.base + target) as reply:
            return reply.headers, reply.read()

    def test_accents_apostrophe_comma_and_semicolon_read_back_unchanged(self):
        cases = [
            # The page's address for the card, then what the reader must find there.
            ("/cerca/nome/voce.vcf?cognome=D%27Al%C3%B2&nome=Niccol%C3%B2&dove=VE&voce=0421555777",
             "Niccol\u00f2 D'Al\u00f2, Rossi; & C.", "D'Al\u00f2, Rossi; & C.", "Niccol\u00f2",
             "Via dell'Orto, scala B; interno 3 7/A", "San Don\u00e0 di Piave", "VE", "30027", "tel:+390421555777"),
            ("/cerca/numero/voce.vcf?numero=0471+112233&voce=0471112233",
             "Caff\u00e8 Nero & C.", "Caff\u00e8 Nero & C.", "",
             "Piazza Walther 2", "Bolzano/Bozen", "BZ", "39100", "tel:+390471112233"),
        ]
        for target, full, family, given, street, town, province, cap, tel in cases:
            with self.subTest(target=target):
                headers, body = self.fetch(target)
                self.assertEqual(headers["Content-Type"], "text/vcard; charset=utf-8")
                self.assertTrue(body.endswith(b"\r\nEND:VCARD\r\n"))
                self.assertNotIn(b"\n", body.replace(b"\r\n", b""))
                card = vobject.readOne(body.decode("utf-8"))
                self.assertEqual(card.version.value, "4.0")
                self.assertEqual(card.fn.value, full)
                self.assertEqual((card.n.value.family, card.n.value.given), (family, given))
                address = card.adr.value
                self.assertEqual((address.street, address.city, address.region, address.code, address.country),
                                 (street, town, province, cap, "Italia"))
                self.assertEqual(card.tel.value, tel)
                self.assertEqual(card.tel.params["VALUE"], ["uri"])


if __name__ == "__main__":
    unittest.main()

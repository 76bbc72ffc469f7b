"""The end-to-end suite of tunepak and cvdinfo: harness.py runs the programs,
and each other module holds the cases of one behaviour.

tests/end_to_end_test.py runs it.
"""

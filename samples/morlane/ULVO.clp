exogenous tms tf to txs;
exogenous pop;

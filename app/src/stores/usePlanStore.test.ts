import { beforeEach, describe, expect, it } from 'vitest';
import { parsePlan } from '../lib/plan/parsePlan';
import { KEPT_PLANS, usePlanStore, type TabPlan } from './usePlanStore';

const model = parsePlan([{ Plan: { 'Node Type': 'Result' } }]);
const plan = (statement: string): TabPlan => ({ model, mode: 'explain', statement, rolledBack: false });

describe('usePlanStore', () => {
  beforeEach(() => usePlanStore.setState({ plans: {}, history: {} }));

  it("keeps each tab's last plans, the newest first, past a run that clears the shown one", () => {
    const store = usePlanStore.getState();
    for (let i = 0; i < KEPT_PLANS + 2; i += 1) store.setPlan('a', plan(`SELECT ${i}`));
    store.setPlan('b', plan('SELECT b'));
    store.clearPlan('a');
    const { plans, history } = usePlanStore.getState();
    expect(plans.a).toBeUndefined();
    expect(history.a.map((item) => item.statement)).toEqual(['SELECT 6', 'SELECT 5', 'SELECT 4', 'SELECT 3', 'SELECT 2']);
    expect(history.a.every((item) => typeof item.takenAt === 'number')).toBe(true);
    expect(history.b).toHaveLength(1);
    usePlanStore.getState().forgetTab('a');
    expect(usePlanStore.getState().history.a).toBeUndefined();
  });
});

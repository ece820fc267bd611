// The plan shown in each query tab's results area, from its latest Explain or Explain Analyze.
import { create } from 'zustand';
import type { ExplainMode } from '../lib/plan/explainStatement';
import type { PlanModel } from '../lib/plan/planTypes';
import { useTabStore } from './useTabStore';

export interface TabPlan {
  model: PlanModel;
  mode: ExplainMode;
  /** The statement explained (the user's text, not the EXPLAIN around it). */
  statement: string;
  /** It ran inside a transaction that was rolled back. */
  rolledBack: boolean;
}

interface PlanStoreState {
  plans: Record<string, TabPlan>;
  setPlan: (tabId: string, plan: TabPlan) => void;
  clearPlan: (tabId: string) => void;
}

export const usePlanStore = create<PlanStoreState>()((set) => ({
  plans: {},
  setPlan: (tabId, plan) => set((state) => ({ plans: { ...state.plans, [tabId]: plan } })),
  clearPlan: (tabId) =>
    set((state) => {
      if (!(tabId in state.plans)) return {};
      const plans = { ...state.plans };
      delete plans[tabId];
      return { plans };
    }),
}));

// A closed tab's plan goes with it.
useTabStore.subscribe((state) => {
  const { plans, clearPlan } = usePlanStore.getState();
  for (const tabId of Object.keys(plans)) if (!state.tabs.some((tab) => tab.id === tabId)) clearPlan(tabId);
});
